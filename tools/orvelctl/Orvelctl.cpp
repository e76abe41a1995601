/*
 * Runs one orvelctl command line from its arguments to an exit status. RunOrvelctl parses the
 * arguments, sends frame, show and the feature commands off without a session, and for the rest
 * prepares one CtlSession, which the command then connects itself. Most of those go on to create a
 * document and work on the unit's memory through it; identify builds a memory object of its own,
 * and monitor reads frames straight from the link. Results go to out and reasons to err. A wrong
 * command line ends with the usage text and status 2, whether the parser finds it or a command
 * throws UsageError.
 */
#include "Orvelctl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Archive.h"
#include "CtlSession.h"
#include "EEPROMDoc.h"
#include "FeatureCommands.h"
#include "MonitorCapture.h"
#include "OrvelApp.h"
#include "SystemTable.h"
#include "TraceDevice.h"

namespace orvel {

namespace {

constexpr const char* kUsage =
    "usage: orvelctl [--device PATH] [--config FILE] [--trace FILE] COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  frame DEST SRC [BYTE...]   build a frame from hex bytes and print it (or its status)\n"
    "  identify [--port COMn]     the connected unit: port, type, code, system, serial,\n"
    "                             version and the modules that answer\n"
    "  dump [--port COMn]         upload the unit's image as the program does at start-up\n"
    "                             and print its 128 words\n"
    "  save FILE [--port COMn]    write the unit's settings to an archive (*.orx)\n"
    "  open FILE [--port COMn]    load an archive's settings into the unit, keeping the\n"
    "                             unit's valet code, siren tones and siren options\n"
    "  program-alarm FILE [--port COMn]\n"
    "                             open FILE, then program words 48..63 and commit them\n"
    "  show FILE                  print an archive's header, code and words (no unit)\n"
    "  backups [--port COMn]      list the connected unit's backups, newest first, with what\n"
    "                             differs between each and the unit now\n"
    "  restore FILE [--port COMn] write a backup of the connected unit back into it (only the\n"
    "                             pages that differ, read back), and commit\n"
    "  monitor [--count N] [--log FILE] [--port COMn]\n"
    "                             print the frames the unit sends by itself; --log also\n"
    "                             records them in a capture file (orvel-sim --replay)\n"
    "  features [--archive FILE | --port COMn] [--json]\n"
    "                             every feature of the unit's (or the archive's) ECU type:\n"
    "                             name, kind, word and mask, and its value\n"
    "  set NAME=VALUE... [--dry-run] [--port COMn]\n"
    "                             change features in the unit as the programming screens\n"
    "                             do; --dry-run prints the words it would write\n"
    "  diff A B [--json] [--port COMn]\n"
    "                             the features in which A and B differ (archives, or\n"
    "                             \"unit\"); status 0 equal, 1 different, 2 trouble\n"
    "\n"
    "options:\n"
    "  --device PATH   the port driver's socket (default: from the settings)\n"
    "  --config FILE   a settings file read after the standard ones\n"
    "  --trace FILE    append a hex trace of every frame sent and received\n";

// Options may stand before or after the command: the first bare word becomes the command and later
// ones its arguments, so "--json diff a b" gives command diff with args a and b. A lone "-" counts
// as a bare word. Parsing stops at the first error, with whatever was read so far left in options.
// Whether an option suits the command is not checked here.
bool ParseOptions(const std::vector<std::string>& args, CtlOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument whatever it looks like, even one that begins with a dash, and
        // moves i past it so that the loop does not read it again as a word of its own.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--device") {
            if (!value(options.device))
                return false;
        } else if (arg == "--config") {
            if (!value(options.config))
                return false;
        } else if (arg == "--trace") {
            if (!value(options.trace))
                return false;
        } else if (arg == "--port") {
            if (!value(options.port))
                return false;
        } else if (arg == "--archive") {
            if (!value(options.archive))
                return false;
        } else if (arg == "--log") {
            if (!value(options.log))
                return false;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--count") {
            std::string text;
            if (!value(text))
                return false;
            char* end = nullptr;
            // The whole text must be a number: "12" passes, while "12x" leaves end on the x and is
            // refused. Zero passes. CommandMonitor reads a negative count as no limit, so a
            // negative number must not get through from the command line.
            options.count = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || options.count < 0) {
                error = "--count needs a number";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            error = "unknown option " + arg;
            return false;
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.args.push_back(arg);
        }
    }
    return true;
}

// Takes one or two hex digits after an optional 0x: "1f" and "0x1F" both give 31, while an empty
// text, "123" and a bare "0x" fail. On failure value keeps what it had.
bool ParseHexByte(const std::string& text, uint8_t& value) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
    }
    if (digits.empty() || digits.size() > 2)
        return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(digits.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    value = static_cast<uint8_t>(parsed);
    return true;
}

// Prints eight words to a line and ends the last line even when it is short: ten words give a line
// of eight and a line of two. A count of zero prints nothing.
void PrintWords(std::ostream& out, const uint16_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out << Hex4(words[i]) << ((i % 8 == 7 || i + 1 == count) ? "\n" : " ");
    }
}

// Needs no unit. A text that is no hex byte is a wrong command line (status 2), while bytes that
// parse but that CLinkPacket does not accept print the packet's status on out and end with 1.
int CommandFrame(const CtlOptions& options, std::ostream& out, std::ostream& err) {
    if (options.args.size() < 2)
        throw UsageError("frame needs DEST and SRC");
    std::vector<uint8_t> bytes;
    for (const std::string& text : options.args) {
        uint8_t value = 0;
        if (!ParseHexByte(text, value))
            throw UsageError("not a hex byte: " + text);
        bytes.push_back(value);
    }
    // The check for two arguments at the top is what makes bytes[0] and bytes[1] exist. With DEST
    // and SRC alone the data length is 0.
    CLinkPacket packet(bytes[0], bytes[1], bytes.data() + 2, bytes.size() - 2, 0);
    if (packet.GetStatus() != LINK_OK) {
        out << "status " << packet.GetStatus() << '\n';
        err << "orvelctl: the packet was rejected\n";
        return 1;
    }
    out << packet.FormatHex() << '\n';
    return 0;
}

int CommandShow(const CtlOptions& options, std::ostream& out, std::ostream& err) {
    if (options.args.size() != 1)
        throw UsageError("show needs one FILE");
    ArchiveContents contents;
    std::string reason;
    if (!ReadArchiveFile(options.args[0], contents, reason))
        return Fail(err, reason);
    // The header is compared before anything is printed, so a file of another kind leaves nothing
    // on out.
    if (contents.header != CEEPROMDoc::kArchiveHeader) {
        return Fail(err,
                    options.args[0] + " is not an archive (header \"" + contents.header + "\")");
    }
    // An unknown code does not stop the listing: the words are still printed, and the failure is
    // reported only at the end through the status.
    const CSystemEntry* entry = SystemTable().Lookup(contents.code);
    out << "header: " << contents.header << '\n';
    out << "alpha-code: " << contents.code << '\n';
    out << "system: " << (entry != nullptr ? entry->displayName : "unknown") << '\n';
    PrintWords(out, contents.words.data(), contents.words.size());
    return entry != nullptr ? 0 : Fail(err, "the archive's code is not a known system");
}

// Reads up to twelve characters from six words, high byte first, and stops at the first zero byte:
// 0x4142 followed by 0x4300 gives "ABC". A byte outside printable ASCII becomes '?', so the result
// can go to a terminal or a line of output as it is.
std::string SerialOf(CBaseEEPROMClass& memory) {
    std::string serial;
    for (int i = 8; i <= 13; ++i) {
        const uint16_t word = memory.Word(i);
        for (const uint8_t byte : {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)}) {
            if (byte == 0)
                return serial;
            serial.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
        }
    }
    return serial;
}

// Prints every line even when parts could not be read, with "unknown" in their place. Only a
// failed read of the serial number makes the status non-zero; an unread version, or an ECU type
// for which no memory object could be created, still ends with 0.
int CommandIdentify(CtlSession& session, std::ostream& out, std::ostream& err) {
    std::string reason;
    if (!session.ConnectAndInterrogate(reason))
        return Fail(err, reason);
    COrvelApp& app = session.App();
    int type = 0;
    app.GetSystemType(type);
    const bool versionRead = app.ReadUnitVersion();

    std::string serial = "unknown";
    std::string code = "unknown";
    auto memory = CreateEEPROMClass(type, app.Services());
    bool serialRead = false;
    if (memory) {
        // Pages 3 and 2 hold the serial number (words 8..13): read only, nothing is written.
        serialRead = memory->GetWordPtr(12, true) != nullptr && memory->ReadPage(2, true);
        // Both values come out of the pages just read, so they are taken only when both reads
        // worked; otherwise the "unknown" defaults stand.
        if (serialRead) {
            serial = SerialOf(*memory);
            code = memory->GetAlphaCode();
        }
    }
    const CSystemEntry* entry = SystemTable().Lookup(code);
    out << "port: " << session.Port() << '\n';
    out << "ecu-type: " << type << '\n';
    out << "alpha-code: " << code << '\n';
    out << "system: " << (entry != nullptr ? entry->displayName : "unknown") << '\n';
    out << "serial: " << serial << '\n';
    // The low byte is printed first: a version of 0x0312 appears as "12 03".
    out << "version: "
        << (versionRead ? Hex2(app.m_nUnitVersion & 0xFF) + " " + Hex2(app.m_nUnitVersion >> 8)
                        : "unknown")
        << '\n';
    std::string modules;
    if (app.m_bStarterModule)
        modules += " starter";
    if (app.m_bVoiceModule)
        modules += " voice";
    if (app.m_bWindowModule)
        modules += " windows=" + std::to_string(app.m_nWindowChannels);
    out << "modules:" << (modules.empty() ? " none" : modules) << '\n';
    if (memory && !serialRead)
        return Fail(err, "the serial number could not be read");
    return 0;
}

int CommandDump(CtlSession& session, std::ostream& out, std::ostream& err) {
    std::string reason;
    // The || stops at the first step that fails, so no document is created without a connection,
    // and reason tells of the step that failed. The other commands that work on a document begin
    // in the same way.
    if (!session.ConnectAndInterrogate(reason) || !session.CreateDocument(reason)) {
        return Fail(err, reason);
    }
    // Neither pointer is checked, so this line must stay behind the successful CreateDocument.
    CBaseEEPROMClass& memory = *session.App().m_pEEPROMDoc->m_pEEPROM;
    PrintWords(out, memory.GetWordPtr(0, false), static_cast<size_t>(memory.GetWordCount()));
    return 0;
}

// Prints nothing on success; the status alone tells that the archive was written.
int CommandSave(CtlSession& session, const std::string& file, std::ostream& err) {
    std::string reason;
    if (!session.ConnectAndInterrogate(reason) || !session.CreateDocument(reason)) {
        return Fail(err, reason);
    }
    const ArchiveOutcome outcome = session.App().m_pEEPROMDoc->StoreArchiveFile(file);
    if (!outcome.ok())
        return Fail(err, "not saved: " + outcome.reason);
    return 0;
}

// The words that did not read back as written, or the fallback when every write that failed
// failed before its read-back.
std::string WriteFailureOf(CEEPROMDoc& doc, const std::string& fallback) {
    const std::string words = doc.TakeWriteFailureLine();
    return words.empty() ? fallback : words;
}

// Serves both open and program-alarm. The second differs only in the ProgramAlarm step after the
// load and in the word printed at the end.
int CommandOpen(CtlSession& session, const std::string& file, bool programAlarm, std::ostream& out,
                std::ostream& err) {
    std::string reason;
    if (!session.ConnectAndInterrogate(reason) || !session.CreateDocument(reason)) {
        return Fail(err, reason);
    }
    COrvelApp& app = session.App();
    CEEPROMDoc& doc = *app.m_pEEPROMDoc;
    const ArchiveOutcome outcome = doc.LoadArchiveFile(file, true);
    // The title follows what the document now holds, not whether the unit took it: after a failed
    // write the archive can still be the loaded one, and then its name is set before the error
    // returns below. A rejected archive leaves the title alone.
    if (doc.m_bArchiveLoaded && outcome.result != ArchiveResult::Rejected) {
        app.m_strArchiveTitle = std::filesystem::path(file).filename().string();
    }
    // Only Ok goes on to the alarm step; the other results return here, so ProgramAlarm never
    // follows a load that failed.
    switch (outcome.result) {
        case ArchiveResult::Ok:
            break;
        case ArchiveResult::Rejected:
            return Fail(err, "archive refused: " + outcome.reason);
        case ArchiveResult::WriteFailed:
            return Fail(err, "not programmed: " + WriteFailureOf(doc, outcome.reason));
        case ArchiveResult::FileError:
            return Fail(err, outcome.reason);
        case ArchiveResult::NotUploaded:
            return Fail(err, "not loaded: " + outcome.reason);
    }
    // For plain open the && keeps ProgramAlarm from being called at all.
    if (programAlarm && !doc.ProgramAlarm()) {
        return Fail(err, "not programmed: " +
                             WriteFailureOf(doc, "the control unit did not take every write"));
    }
    out << (programAlarm ? "programmed " : "loaded ") << app.m_strArchiveTitle << '\n';
    return 0;
}

// Prints the unit and folder lines even when there are no backups; the list is then empty and the
// status still 0. The backups appear in the order in which ListBackups gives them.
int CommandBackups(CtlSession& session, std::ostream& out, std::ostream& err) {
    std::string reason;
    if (!session.ConnectAndInterrogate(reason) || !session.CreateDocument(reason))
        return Fail(err, reason);
    COrvelApp& app = session.App();
    if (app.GetBackupStore() == nullptr)
        return Fail(err, "no folder for backups: set [program] backup_folder");
    CBaseEEPROMClass& memory = *app.m_pEEPROMDoc->m_pEEPROM;
    // The serial is taken from the unit's image and, together with the alpha code, selects the
    // folder printed below.
    const std::string serial = CBackupStore::SerialNumberOf(memory.UnitImage());
    const std::vector<CEEPROMDoc::BackupChoice> choices = app.m_pEEPROMDoc->ListBackups();
    out << "unit: " << app.m_strAlphaCode << ' ' << serial << '\n';
    out << "folder: " << app.GetBackupStore()->UnitFolder(app.m_strAlphaCode, serial) << '\n';
    for (const CEEPROMDoc::BackupChoice& choice : choices)
        out << choice.entry.time << "  " << choice.entry.path << "  " << choice.differences << '\n';
    return 0;
}

int CommandRestore(CtlSession& session, const std::string& file, std::ostream& out,
                   std::ostream& err) {
    // The file is checked before the unit is touched.
    UnitBackup backup;
    std::string reason;
    if (!CBackupStore::Read(file, backup, reason))
        return Fail(err, "not restored: " + reason);
    if (!session.ConnectAndInterrogate(reason) || !session.CreateDocument(reason))
        return Fail(err, reason);
    int written = 0;
    std::string notes;
    // The count of written pages picks the wording of a failure: with 0 the message is "not
    // restored", and once a page has been written it is "not programmed", which tells the user
    // that the unit may no longer be as it was.
    if (!session.App().m_pEEPROMDoc->RestoreBackup(backup, reason, written, notes))
        return Fail(err, (written == 0 ? "not restored: " : "not programmed: ") + reason);
    // A count of 0 is a success too and prints "0 pages written". Notes, when there are some,
    // follow after a semicolon.
    out << "restored " << std::filesystem::path(file).filename().string() << ": " << written
        << (written == 1 ? " page" : " pages") << " written" << (notes.empty() ? "" : "; " + notes)
        << '\n';
    return 0;
}

// Makes one line of a frame: sender, receiver, operation, the second data byte if there is one,
// and the raw bytes in brackets. The receiver comes first in the frame (byte 1) and the sender
// second (byte 2), so the names are printed in the opposite order to the bytes.
std::string Describe(const CLinkPacket& packet) {
    const uint8_t* frame = packet.GetFrame();
    // The high half of the first byte counts the data bytes, which begin at frame[3]: 0x20 means
    // two, so both frame[3] and frame[4] are read. With 0 neither is touched, and the line carries
    // no operation.
    const size_t data = frame[0] >> 4;
    std::string text = NodeName(frame[2]) + " -> " + NodeName(frame[1]) + " ";
    if (data > 0) {
        switch (frame[3]) {
            case OP_QUERY:
                text += "query";
                break;
            case OP_SET:
                text += "set";
                break;
            case OP_REPLY:
                text += "reply";
                break;
            default:
                text += "data";
                break;
        }
        if (data > 1)
            text += " " + Hex2(frame[4]);
    }
    return text + "  [" + packet.FormatHex() + "]";
}

// Prints frames until the count is reached, the stop flag is set or the capture file fails.
// Reaching the count and being stopped are both normal ends with status 0, provided that the
// capture closes well.
int CommandMonitor(CtlSession& session, const CtlOptions& options, const CtlEnvironment& env,
                   std::ostream& out, std::ostream& err) {
    std::string reason;
    Clock& clock = session.GetClock();
    // The file first: a path that cannot be written is refused before the bus is touched.
    MonitorCapture capture(clock);
    if (!options.log.empty() && !capture.Open(options.log, reason))
        return Fail(err, reason);
    if (!session.Connect(reason))
        return Fail(err, reason);
    CSerialDataDoc& link = *session.App().m_pLinkDoc;
    link.SetOrvelMode(false);
    // Open has already taken a start time, but connecting came after it. Taking the time again
    // keeps the connection's duration out of the stamps.
    capture.Start();
    long shown = 0;
    // A negative count means no limit, and a count of 0 ends at once without reading a frame.
    while (options.count < 0 || shown < options.count) {
        // The flag is looked at once in each turn, so a stop takes effect after the current frame
        // or sleep at the latest.
        if (env.stop != nullptr && *env.stop)
            break;
        CLinkPacket packet = CLinkPacket::ReceiveBuffer();
        // A fresh buffer is made for each read, so nothing of an earlier frame can show in this
        // one.
        if (link.GetChannel().ReadCapturedFrame(packet) == LINK_OK) {
            out << TimeStamp() << "  " << Describe(packet) << '\n';
            out.flush();
            ++shown;
            // Without a capture file Record returns true and does nothing. A failed write ends the
            // command, though the frame has already been printed by then.
            if (!capture.Record(packet, reason)) {
                return Fail(err, "the capture stopped after " + std::to_string(capture.Frames()) +
                                     " frames: " + reason);
            }
            // Skips the sleep after a frame, so frames that are already waiting are taken one
            // after another without a pause.
            continue;
        }
        // The sleep bounds how late a frame is stamped: about 10 ms while recording, against 50 ms
        // when frames are only printed.
        clock.SleepMs(capture.IsOpen() ? MonitorCapture::kPollMs : 50);
    }
    // Both normal ways out of the loop pass here, so an error that shows only on closing still
    // reaches the status.
    if (!capture.Close(reason))
        return Fail(err, reason);
    return 0;
}

}  // namespace

// An address outside the list is shown as its hex value, so callers always get a text to print.
std::string NodeName(uint8_t address) {
    switch (address) {
        case NODE_CONTROL_UNIT:
            return "unit";
        case NODE_PROGRAM:
            return "program";
        case NODE_STARTER:
            return "starter";
        case NODE_VOICE:
            return "voice";
        case NODE_WINDOWS:
            return "windows";
        case NODE_SIREN:
            return "siren";
        case NODE_PAGER:
            return "pager";
        case NODE_BROADCAST:
            return "broadcast";
        default:
            return Hex2(address);
    }
}

// Picks the command and returns the process's exit status. The environment is taken by value, so
// each run has its own copy, but the clock, message and stop pointers in it still refer to the
// caller's objects, which must outlive the call.
int RunOrvelctl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                CtlEnvironment environment) {
    CtlOptions options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        err << "orvelctl: " << error << "\n" << kUsage;
        return 2;
    }
    // Looked at only after the whole line has parsed: a bad option beside --help still ends with
    // 2, while --help without a command ends with 0.
    if (options.help) {
        out << kUsage;
        return 0;
    }
    try {
        const std::string& command = options.command;
        if (command.empty())
            throw UsageError("no command");
        if (command == "frame")
            return CommandFrame(options, out, err);
        if (command == "show")
            return CommandShow(options, out, err);
        // The three feature commands get the environment rather than a prepared session, so they
        // must be picked out before the session is made below.
        if (command == "features")
            return CommandFeatures(options, environment, out, err);
        if (command == "set")
            return CommandSet(options, environment, out, err);
        if (command == "diff")
            return CommandDiff(options, environment, out, err);

        // The name and the number of arguments are settled before a session exists, so a misspelt
        // command or a forgotten FILE gets the usage text without any port being opened. A new
        // unit command must be added to these lists as well as to the calls below.
        const bool needsFile = command == "save" || command == "open" ||
                               command == "program-alarm" || command == "restore";
        const bool knownUnitCommand = needsFile || command == "identify" || command == "dump" ||
                                      command == "monitor" || command == "backups";
        if (!knownUnitCommand)
            throw UsageError("unknown command " + command);
        if (needsFile && options.args.size() != 1)
            throw UsageError(command + " needs one FILE");
        if (!needsFile && !options.args.empty())
            throw UsageError("too many arguments");

        CtlSession session(options, environment, err);
        std::string reason;
        if (!session.Prepare(reason))
            return Fail(err, reason);
        if (command == "identify")
            return CommandIdentify(session, out, err);
        if (command == "dump")
            return CommandDump(session, out, err);
        if (command == "save")
            return CommandSave(session, options.args[0], err);
        if (command == "open")
            return CommandOpen(session, options.args[0], false, out, err);
        if (command == "program-alarm") {
            return CommandOpen(session, options.args[0], true, out, err);
        }
        if (command == "backups")
            return CommandBackups(session, out, err);
        if (command == "restore")
            return CommandRestore(session, options.args[0], out, err);
        // Only monitor can be left here, since knownUnitCommand let no other name through.
        return CommandMonitor(session, options, environment, out, err);
    } catch (const UsageError& usage) {
        err << "orvelctl: " << usage.text << "\n" << kUsage;
        return 2;
    }
}

}  // namespace orvel
