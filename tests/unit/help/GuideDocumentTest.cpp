// The user guide as a document: every picture it shows is one that scripts/screenshots.sh
// makes, its links and the program's help topics lead to sections of it, and every text it
// quotes is a text of the program, read from the program's sources and forms.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "HelpTopics.h"
#include "ProgramTexts.h"
#include "UserGuide.h"

using namespace orvel;
using orvel::testing::ProgramText;
using orvel::testing::ProgramTexts;

namespace {

namespace fs = std::filesystem;
const fs::path kRoot = ORVEL_SOURCE_DIR;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const CUserGuide& Guide() {
    static const CUserGuide guide = CUserGuide::Parse(ReadFile(kRoot / "docs/user-guide.md"));
    return guide;
}

// docs/pictures.txt: picture -> the program that makes it.
std::map<std::string, std::string> ScreenshotList() {
    std::map<std::string, std::string> pictures;
    std::istringstream lines(ReadFile(kRoot / "docs/pictures.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string picture, producer, more;
        if (!(fields >> picture))
            continue;
        EXPECT_TRUE(fields >> producer) << "no producer for " << picture;
        EXPECT_FALSE(fields >> more) << line;
        EXPECT_TRUE(pictures.emplace(picture, producer).second) << picture << " listed twice";
    }
    return pictures;
}

// The folders whose sources and forms make up the program's texts.
const ProgramTexts& TextsOfTheProgram() {
    static const ProgramTexts texts(kRoot.string(), {"app", "link", "memory", "screens",
                                                     "platform", "driver", "setup",
                                                     "tools/orvelctl", "resources"});
    return texts;
}

GuideQuote Quote(std::vector<GuideQuote::Piece> pieces) {
    GuideQuote quote;
    quote.pieces = std::move(pieces);
    return quote;
}

}  // namespace

TEST(GuideDocument, EveryPictureTheGuideShowsIsThereAndMadeByTheScreenshotScript) {
    const auto list = ScreenshotList();
    ASSERT_FALSE(Guide().Pictures().empty());
    for (const GuidePicture& picture : Guide().Pictures()) {
        EXPECT_TRUE(fs::is_regular_file(kRoot / "docs" / picture.file))
            << picture.file << " (line " << picture.line + 1 << ") is not in docs/";
        EXPECT_TRUE(list.count(picture.file))
            << picture.file << " (line " << picture.line + 1
            << ") is made by nothing that scripts/screenshots.sh runs (docs/pictures.txt)";
    }
}

// No picture in docs/ goes stale unseen: each is one that the script makes again, and each
// that the list names is there.
TEST(GuideDocument, ThePicturesInDocsAreExactlyTheOnesTheScreenshotScriptMakes) {
    const auto list = ScreenshotList();
    std::set<std::string> inDocs;
    for (const auto& entry : fs::directory_iterator(kRoot / "docs")) {
        if (entry.path().extension() == ".png")
            inDocs.insert(entry.path().filename().string());
    }
    std::set<std::string> listed;
    for (const auto& [picture, producer] : list)
        listed.insert(picture);
    EXPECT_EQ(inDocs, listed);

    // The other documents show only pictures of the list, too.
    static const std::regex kPicture(R"(!\[[^\]]*\]\(([^) ]+)\))");
    for (const fs::path& document : {kRoot / "README.md", kRoot / "docs/screens.md",
                                     kRoot / "docs/bus.md"}) {
        const std::string text = ReadFile(document);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kPicture);
             it != std::sregex_iterator(); ++it) {
            const std::string file = fs::path((*it)[1].str()).filename().string();
            EXPECT_TRUE(list.count(file)) << document << " shows " << file;
        }
    }
}

TEST(GuideDocument, LinksAndHelpTopicsLeadToSections) {
    const std::string text = ReadFile(kRoot / "docs/user-guide.md");
    static const std::regex kLink(R"(\]\(#([^)]+)\))");
    int links = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kLink);
         it != std::sregex_iterator(); ++it, ++links) {
        EXPECT_GE(Guide().FindAnchor((*it)[1].str()), 0) << "#" << (*it)[1];
    }
    EXPECT_GT(links, 0);
    for (const HelpTopic& topic : kHelpTopics)
        EXPECT_GE(Guide().FindAnchor(topic.anchor), 0) << topic.anchor;
    EXPECT_GE(Guide().FindAnchor(kKestavHelpTopic), 0);
    EXPECT_EQ(Guide().FindAnchor("troubleshooting") >= 0, true);
}

TEST(GuideDocument, EveryTextTheGuideQuotesIsATextOfTheProgram) {
    const ProgramTexts& texts = TextsOfTheProgram();
    ASSERT_GT(texts.Count(), 1000u);
    const int troubleshooting = Guide().FindAnchor("troubleshooting");
    int inTroubleshooting = 0;
    for (const GuideQuote& quote : Guide().Quotes()) {
        EXPECT_TRUE(texts.Holds(quote))
            << "line " << quote.line + 1 << ": \"" << quote.Shown()
            << "\" is not a text of the program";
        inTroubleshooting += Guide().IsWithin(quote.section, troubleshooting) ? 1 : 0;
    }
    EXPECT_GT(inTroubleshooting, 20);
}

// The check itself: literals joined and read as the compiler does, placeholders and joins as
// the only places where a quote may leave something out.
TEST(ProgramTextsCheck, ReadsLiteralsAndFormsAsTheProgramHasThem) {
    const std::string source = R"cpp(
        // "a comment is no text"
        const char* a = "Two lines:\n"  /* joined */ "and \"quoted\"";
        char c = '"';
        auto raw = R"x(raw "text")x";
        Show("Port " + name + " : port already open");
        Format("Verify serial number (%s) ", code) + "is correct.";
    )cpp";
    EXPECT_EQ(orvel::testing::CppStringLiterals(source),
              (std::vector<std::string>{"Two lines:\nand \"quoted\"", "raw \"text\"", "Port ",
                                        " : port already open",
                                        "Verify serial number (%s) ", "is correct."}));
    EXPECT_EQ(orvel::testing::UiStrings("<string>Program &amp;&amp; Clos&amp;e</string>"
                                 "<string notr=\"true\">&lt;&lt;DECREASE</string>"),
              (std::vector<std::string>{"Program && Clos&e", "<<DECREASE"}));
    EXPECT_EQ(orvel::testing::SplitAtPlaceholders("Error: %d of %1, 100%% %-2.1lf!"),
              (std::vector<std::string>{"Error: ", " of ", ", 100% ", "!"}));
    // A zero-padded conversion is one placeholder, not "%0" and a letter.
    EXPECT_EQ(orvel::testing::SplitAtPlaceholders("word %d: written %04X, read %12"),
              (std::vector<std::string>{"word ", ": written ", ", read ", ""}));
}

TEST(ProgramTextsCheck, AQuoteMustMatchWholeTextsAndTheirJoins) {
    auto text = [](std::vector<std::string> segments) { return ProgramText{segments, "x"}; };
    const ProgramTexts texts({
        text({"Cannot load resource dll: ", ""}),
        text({"The file could not be read.\n"}),
        text({"cannot open "}),
        text({": "}),
        text({" port not available"}),
        text({"Did not recognize alarm system. Verify serial number (", ") "}),
        text({"is correct."}),
        text({"All ports unavailable.\n"}),
    });
    using P = GuideQuote::Piece;
    struct Case {
        std::vector<P> pieces;
        bool holds;
    };
    const Case cases[] = {
        {{{false, "Cannot load resource dll: "}, {true, "file"}}, true},
        {{{false, "Cannot load resource dll: x"}}, false},          // something else filled in
        {{{false, "Cannot load resource file: "}, {true, "f"}}, false},  // changed words
        {{{false, "Cannot load resource dll: "}}, false},           // the filled-in part missing
        {{{false, "The file could not be read.\ncannot open "}, {true, "f"}, {false, ": "},
          {true, "why"}},
         true},                                                      // texts joined by the code
        {{{false, "The file could not be read. cannot open "}, {true, "f"}}, false},
        {{{false, "port not available"}}, true},                     // edge spaces left out
        {{{false, "not available"}}, false},                         // only a part of a text
        {{{false, "Did not recognize alarm system. Verify serial number ("}, {true, "MBQ"},
          {false, ") is correct."}},
         true},
        {{{false, "Did not recognize alarm system. Verify serial number ("}, {true, "MBQ"},
          {false, ") is right."}},
         false},
        {{{false, "All ports unavailable."}}, true},                 // a closing line break
        {{{false, "All ports"}}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(texts.Holds(Quote(cases[i].pieces)), cases[i].holds) << "case " << i;

    // And on the program itself: one changed character is caught.
    EXPECT_TRUE(TextsOfTheProgram().Holds(Quote({{false, "Incorrect valet code. Orvel will now exit."}})));
    EXPECT_FALSE(TextsOfTheProgram().Holds(Quote({{false, "Incorrect valet code. Orvel will now exit!"}})));
}
