/*
 * Shows, changes and compares the features held in a control unit's memory image. Images come from
 * an archive file or from the unit through a CtlSession, and both end up as an ImageSource, whose
 * ECU type selects the FeatureCatalog that decodes the words. Showing and comparing stop there and
 * write nothing to the unit. Setting goes on: the assignments become a FeatureWritePlan, which is
 * either printed as a dry run or carried out by Program on the document's memory. Wrong usage is
 * thrown as UsageError, while other failures become a line on stderr and an exit status.
 */
#include "FeatureCommands.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "Archive.h"
#include "EEPROMDoc.h"
#include "FeatureCatalog.h"
#include "FeatureWrite.h"
#include "LayoutTable.h"
#include "SirenTones.h"
#include "SystemTable.h"

namespace orvel {

namespace {

// As an argument of diff this word means the connected unit; an archive with that very name can be
// given as "./unit".
constexpr const char* kUnitSource = "unit";

// An image to show or compare, and where it came from.
struct ImageSource {
    std::string label;  // "unit on COM1" or the file
    std::string code;
    std::string system;  // display name, or "unknown"
    int ecuType = 0;
    std::vector<uint16_t> words;
};

bool LoadArchive(const std::string& path, ImageSource& source, std::string& reason) {
    ArchiveContents contents;
    if (!ReadArchiveFile(path, contents, reason))
        return false;
    if (contents.header != CEEPROMDoc::kArchiveHeader) {
        reason = path + " is not an archive (header \"" + contents.header + "\")";
        return false;
    }
    // The ECU type is taken from the system table by the archive's alpha code. Without an entry
    // there would be no type to choose a catalog by, so an unknown code is an error here.
    const CSystemEntry* entry = SystemTable().Lookup(contents.code);
    if (entry == nullptr) {
        reason = path + " holds the alpha code \"" + contents.code + "\", which is not a known system";
        return false;
    }
    // The source is filled only after every check has passed, so a failed load leaves it as it
    // was.
    source.label = path;
    source.code = contents.code;
    source.system = entry->displayName;
    source.ecuType = entry->ecuType;
    source.words = contents.words;
    return true;
}

// The unit's image, read without writing anything.
bool LoadUnit(CtlSession& session, ImageSource& source, std::string& reason) {
    if (!session.Prepare(reason) || !session.ConnectAndInterrogate(reason))
        return false;
    std::unique_ptr<CBaseEEPROMClass> memory = session.ReadImage(source.ecuType, reason);
    if (!memory)
        return false;
    const uint16_t* words = memory->GetWordPtr(0, false);
    // The words are copied because the memory object is destroyed when this function returns.
    source.words.assign(words, words + memory->GetWordCount());
    source.code = memory->GetAlphaCode();
    const CSystemEntry* entry = SystemTable().Lookup(source.code);
    // An unknown code is accepted here, unlike in an archive, because the ECU type came from the
    // session and not from the table.
    source.system = entry != nullptr ? entry->displayName : "unknown";
    source.label = "unit on " + session.Port();
    return true;
}

std::string MaskText(uint16_t mask) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", mask);
    return text;
}

// Where a feature lives, in the layout table's notation: w:mask, w:field/a/b(/c), or a run of
// words first-last.
std::string LayoutText(const Feature& feature) {
    // A choice in word 12 with mask 0x30 and values 0x10 and 0x20 gives "12:30/10/20". A feature
    // running from word 2 to word 4 gives "2-4", and one that fills a single word just its number.
    switch (feature.kind) {
        case FeatureKind::Flag:
        case FeatureKind::Byte:
        case FeatureKind::Word:
        case FeatureKind::Checksum:
            return std::to_string(feature.word) + ":" + MaskText(feature.mask);
        case FeatureKind::Choice: {
            std::string text = std::to_string(feature.word) + ":" + MaskText(feature.mask) + "/" +
                               MaskText(feature.a) + "/" + MaskText(feature.b);
            // Zero in c means the choice has no third value, so it is left out here and in the
            // JSON list of value masks.
            if (feature.c != 0)
                text += "/" + MaskText(feature.c);
            return text;
        }
        default:
            if (feature.word == feature.lastWord)
                return std::to_string(feature.word);
            return std::to_string(feature.word) + "-" + std::to_string(feature.lastWord);
    }
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Dates, serials and siren tones have only a text form; the JSON output gives null as their value.
bool HasNumber(const Feature& feature) {
    return feature.kind != FeatureKind::Date && feature.kind != FeatureKind::Serial &&
           feature.kind != FeatureKind::SirenTones;
}

std::string SystemLine(const ImageSource& source) {
    return source.system + " (" + source.code + "), ECU type " + std::to_string(source.ecuType) +
           ", " + source.label;
}

// Rows of text in columns, each column as wide as its widest cell.
void PrintColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    // Widths are gathered over all rows first, and the rows may differ in length. A cell is padded
    // to its column's width plus two blanks: "ab" in a column four wide gets four. The last cell
    // of a row gets none, so lines do not end in padding.
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        out << line << '\n';
    }
}

void PrintFeatures(std::ostream& out, const ImageSource& source, const FeatureCatalog& catalog,
                   bool json) {
    if (json) {
        out << "{\"system\": " << JsonString(source.system) << ", \"code\": "
            << JsonString(source.code) << ", \"ecuType\": " << source.ecuType
            << ", \"source\": " << JsonString(source.label) << ", \"features\": [";
        // The separator is written before an item and not after it, so the list has no trailing
        // comma and stays valid JSON when it is empty.
        bool first = true;
        for (const Feature& feature : catalog.Features()) {
            const FeatureValue value = catalog.Decode(feature, source.words);
            out << (first ? "\n" : ",\n") << "  {\"name\": " << JsonString(feature.name)
                << ", \"kind\": " << JsonString(FeatureKindName(feature.kind))
                << ", \"word\": " << feature.word << ", \"lastWord\": " << feature.lastWord
                << ", \"mask\": " << feature.mask;
            if (feature.kind == FeatureKind::Choice) {
                out << ", \"valueMasks\": [" << feature.a << ", " << feature.b;
                if (feature.c != 0)
                    out << ", " << feature.c;
                out << "]";
            }
            out << ", \"value\": ";
            if (HasNumber(feature)) {
                out << value.number;
            } else {
                out << "null";
            }
            out << ", \"text\": " << JsonString(value.text)
                << ", \"settable\": " << (feature.Settable() ? "true" : "false") << "}";
            first = false;
        }
        out << "\n]}\n";
        return;
    }
    out << "system: " << SystemLine(source) << '\n';
    std::vector<std::vector<std::string>> rows = {{"NAME", "KIND", "WORD:MASK", "VALUE"}};
    for (const Feature& feature : catalog.Features()) {
        rows.push_back({feature.name, FeatureKindName(feature.kind), LayoutText(feature),
                        catalog.Decode(feature, source.words).text});
    }
    PrintColumns(out, rows);
}

// An empty result always comes with a reason, so callers can report it directly.
std::optional<FeatureCatalog> CatalogFor(const ImageSource& source, std::string& reason) {
    std::optional<FeatureCatalog> catalog = FeatureCatalog::ForType(source.ecuType);
    if (!catalog)
        reason = "ECU type " + std::to_string(source.ecuType) + " has no memory layout";
    return catalog;
}

// The refusal of an input: one line, status 2, nothing written.
int Refuse(std::ostream& err, const std::string& reason) {
    err << "orvelctl: " << reason << '\n';
    return 2;
}

std::vector<uint16_t> ImageOf(CBaseEEPROMClass& memory) {
    const uint16_t* words = memory.GetWordPtr(0, false);
    return std::vector<uint16_t>(words, words + memory.GetWordCount());
}

void PrintPlan(std::ostream& out, const FeatureWritePlan& plan) {
    out << "dry run: nothing was written\n";
    if (plan.HasBlock()) {
        // The last word is inclusive: a block of 3 words starting at word 10 is shown as words
        // 10-12.
        const int last = plan.first + static_cast<int>(plan.block.size()) - 1;
        out << "programming date into words 2-4\n";
        out << "words " << plan.first << "-" << last << " (* changed), then the settings-commit:\n";
        for (size_t i = 0; i < plan.block.size(); ++i) {
            // Index i is the same word in block and before. Unchanged words are listed as well,
            // because Program writes the whole run and not just the words that differ.
            const bool changed = plan.block[i] != plan.before[i];
            out << "  " << (changed ? "* " : "  ") << plan.first + static_cast<int>(i) << "  "
                << Hex4(plan.before[i]) << " -> " << Hex4(plan.block[i]) << '\n';
        }
    }
    if (plan.valetCode) {
        out << "valet code " << Hex4(*plan.valetCode)
            << " through the valet-code operation (with the programming date)\n";
    }
    if (plan.sirenTones) {
        out << "siren tones";
        for (const uint8_t tone : *plan.sirenTones)
            out << ' ' << static_cast<int>(tone);
        out << " through the siren-tone operation, then the apply-settings command\n";
    }
}

// Writes the plan as the screens would; true when the unit took every write.
bool Program(COrvelApp& app, CBaseEEPROMClass& memory, int ecuType, const FeatureWritePlan& plan) {
    // In each step below the call stands to the left of "&& ok", so it runs even when an earlier
    // one failed: if WriteRange fails, the commit is still sent and the result stays false.
    // Turning the operands round would skip the remaining steps after the first failure.
    bool ok = true;
    if (plan.HasBlock()) {
        ok = memory.StampProgrammingDate() && ok;
        ok = memory.WriteRange(plan.first, plan.block.data(), static_cast<int>(plan.block.size())) &&
             ok;
        // The commit belongs to the block and follows it. A plan with only a valet code or siren
        // tones skips the date stamp, the range and this commit.
        ok = memory.Commit() && ok;
    }
    if (plan.valetCode)
        ok = memory.SetValetCode(*plan.valetCode) && ok;
    if (plan.sirenTones) {
        // As the dialog's OK after the slots were set (no test is playing, so nothing to stop).
        CSirenToneLogic tones(&memory, app.Services().link, app.m_bOffline, ecuType, nullptr);
        tones.Open();
        tones.m_tones = *plan.sirenTones;
        // The slots are assigned directly and not through the dialog's own handling, so the
        // modified flag is set by hand before Accept.
        tones.m_bModified = true;
        ok = tones.Accept() && ok;
    }
    return ok;
}

}  // namespace

int CommandFeatures(const CtlOptions& options, CtlEnvironment& env, std::ostream& out,
                    std::ostream& err) {
    // Usage is checked before any file or port is touched. With --archive no session is created,
    // so the command works without a unit.
    if (!options.args.empty())
        throw UsageError("features takes no arguments");
    if (!options.archive.empty() && !options.port.empty())
        throw UsageError("features takes --archive or --port, not both");
    ImageSource source;
    std::string reason;
    if (!options.archive.empty()) {
        if (!LoadArchive(options.archive, source, reason))
            return Fail(err, reason);
    } else {
        // The session ends with this block, before anything is printed; source holds its own copy
        // of the words and texts.
        CtlSession session(options, env, err);
        if (!LoadUnit(session, source, reason))
            return Fail(err, reason);
    }
    std::optional<FeatureCatalog> catalog = CatalogFor(source, reason);
    if (!catalog)
        return Fail(err, reason);
    PrintFeatures(out, source, *catalog, options.json);
    return 0;
}

int CommandSet(const CtlOptions& options, CtlEnvironment& env, std::ostream& out,
               std::ostream& err) {
    // Works in stages, each needing the one before: the form and names of the assignments, the
    // connection, the values against the unit's own catalog, then the dry run or the programming.
    // A refused assignment returns 2, a failure with the unit or its programming returns 1, and
    // success returns 0.
    if (options.args.empty())
        throw UsageError("set needs NAME=VALUE");
    if (!options.archive.empty())
        throw UsageError("set changes the unit, not an archive");
    // What can be refused without the unit is refused before anything is sent.
    for (const std::string& text : options.args) {
        // The name ends at the first equals sign, so "A=B=C" names A, and "=5" is refused for its
        // empty name. The value is not looked at until ParseAssignments, which needs the catalog
        // of the unit's type.
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0)
            return Refuse(err, "\"" + text + "\" is not NAME=VALUE");
        const std::string name = text.substr(0, equals);
        if (!FeatureCatalog::IsKnownName(name))
            return Refuse(err, "no feature is called " + name);
    }

    CtlSession session(options, env, err);
    std::string reason;
    if (!session.Prepare(reason) || !session.ConnectAndInterrogate(reason))
        return Fail(err, reason);
    COrvelApp& app = session.App();
    int ecuType = 0;
    app.GetSystemType(ecuType);
    std::optional<FeatureCatalog> catalog = FeatureCatalog::ForType(ecuType);
    if (!catalog)
        return Fail(err, "ECU type " + std::to_string(ecuType) + " has no memory layout");
    std::vector<FeatureAssignment> assignments;
    // All assignments are parsed before the first one is programmed, so one bad value stops the
    // whole command with no feature changed.
    if (!ParseAssignments(*catalog, options.args, assignments, reason))
        return Refuse(err, reason);

    if (options.dryRun) {
        // ReadImage is used here because CreateDocument runs the start-up steps, which can write
        // to the unit; a dry run has to leave it untouched.
        std::unique_ptr<CBaseEEPROMClass> memory = session.ReadImage(ecuType, reason);
        if (!memory)
            return Fail(err, reason);
        PrintPlan(out, PlanFeatureWrite(*catalog, ImageOf(*memory), assignments));
        return 0;
    }

    if (!session.CreateDocument(reason))
        return Fail(err, reason);
    CBaseEEPROMClass& memory = *app.m_pEEPROMDoc->m_pEEPROM;
    // This has to be a copy taken now: programming works on the same memory object, and the old
    // values are needed for the plan and for the report at the end.
    const std::vector<uint16_t> before = ImageOf(memory);
    const FeatureWritePlan plan = PlanFeatureWrite(*catalog, before, assignments);
    bool programmed;
    {
        // Read back once, after the commit, as the programming screens do.
        CEEPROMDoc::ProgrammingAction action(*app.m_pEEPROMDoc);
        programmed = Program(app, memory, ecuType, plan);
        // Finish stands first so that it runs even when a write failed. The action also has to end
        // with this block, before the image is copied again below.
        programmed = action.Finish() && programmed;
    }
    const std::vector<uint16_t> after = ImageOf(memory);
    // Printed even when programming failed, so the user sees which features changed and which kept
    // their old value. The new value is decoded from the memory and not taken from the command
    // line.
    for (const FeatureAssignment& assignment : assignments) {
        out << assignment.feature->name << ": " << catalog->Decode(*assignment.feature, before).text
            << " -> " << catalog->Decode(*assignment.feature, after).text << '\n';
    }
    if (!programmed) {
        // The document's own account of the failed write is preferred; the general sentence is
        // used only when it has none.
        const std::string words = app.m_pEEPROMDoc->TakeWriteFailureLine();
        return Fail(err, "not programmed: " +
                             (words.empty() ? "the control unit did not take every write" : words));
    }
    return 0;
}

int CommandDiff(const CtlOptions& options, CtlEnvironment& env, std::ostream& out,
                std::ostream& err) {
    // The exit status follows the diff utility: 0 for no differences, 1 for differences and 2 for
    // trouble. That is why failures here go through Refuse and not Fail, whose 1 would read as
    // "the images differ".
    if (options.args.size() != 2)
        throw UsageError("diff needs A and B (archives, or unit)");
    if (options.args[0] == kUnitSource && options.args[1] == kUnitSource)
        throw UsageError("diff compares the unit with an archive, not with itself");

    // Created only if one of the names is the unit, so comparing two archives needs no connection.
    // The check above rules out a second one.
    std::optional<CtlSession> session;
    ImageSource sources[2];
    std::string reason;
    for (size_t i = 0; i < 2; ++i) {
        const std::string& name = options.args[i];
        bool loaded = false;
        if (name == kUnitSource) {
            session.emplace(options, env, err);
            loaded = LoadUnit(*session, sources[i], reason);
        } else {
            loaded = LoadArchive(name, sources[i], reason);
        }
        if (!loaded)
            return Refuse(err, reason);
    }
    LayoutColumn first;
    LayoutColumn second;
    // The layout columns are compared and not the ECU types, so two different types that share a
    // column can still be compared. The catalog of the first source then serves for both images.
    if (!LayoutColumnFor(sources[0].ecuType, first) ||
        !LayoutColumnFor(sources[1].ecuType, second) || first != second) {
        return Refuse(err, sources[0].label + " is ECU type " +
                               std::to_string(sources[0].ecuType) + " and " + sources[1].label +
                               " ECU type " + std::to_string(sources[1].ecuType) +
                               ": their features do not compare");
    }
    std::optional<FeatureCatalog> catalog = CatalogFor(sources[0], reason);
    if (!catalog)
        return Refuse(err, reason);
    const std::vector<FeatureDifference> differences =
        catalog->Compare(sources[0].words, sources[1].words);
    // Equal images print nothing at all, with --json as well; a caller has to go by the status.
    if (differences.empty())
        return 0;

    // A difference may belong to no feature; it is then named by its number, such as "word 57".
    auto nameOf = [](const FeatureDifference& difference) {
        return difference.feature != nullptr ? difference.feature->name
                                             : "word " + std::to_string(difference.word);
    };
    if (options.json) {
        out << "{\"first\": " << JsonString(sources[0].label) << ", \"second\": "
            << JsonString(sources[1].label) << ", \"differences\": [";
        for (size_t i = 0; i < differences.size(); ++i) {
            out << (i == 0 ? "\n" : ",\n") << "  {\"name\": " << JsonString(nameOf(differences[i]))
                << ", \"word\": " << differences[i].word
                << ", \"first\": " << JsonString(differences[i].first.text)
                << ", \"second\": " << JsonString(differences[i].second.text) << "}";
        }
        out << "\n]}\n";
        return 1;
    }
    out << "--- " << SystemLine(sources[0]) << '\n';
    out << "+++ " << SystemLine(sources[1]) << '\n';
    std::vector<std::vector<std::string>> rows;
    for (const FeatureDifference& difference : differences)
        rows.push_back({nameOf(difference), difference.first.text, difference.second.text});
    PrintColumns(out, rows);
    return 1;
}

}  // namespace orvel
