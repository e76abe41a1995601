/*
 * Finds out which control unit and modules are connected, or takes those facts from the system
 * table when offline, and picks the three screens that fit. CreateLinkDoc comes first for online
 * work, since InterrogateSystem and the probes talk through m_pLinkDoc and report failure without
 * it; CreateEEPROMDoc follows, because it captures the link that exists at that moment. Online,
 * the ECU type comes from a type-query reply; offline, SetUpOfflineSystem reads it from the entry
 * for m_strAlphaCode. Both pass it to SelectScreens and leave their findings in public members.
 */
#include "OrvelApp.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace orvel {

namespace {

constexpr uint8_t kTypeQuery[] = {OP_QUERY, 0x13};

CLinkPacket TypeQuery(uint8_t node) {
    return CLinkPacket(node, NODE_PROGRAM, kTypeQuery, sizeof kTypeQuery, 1);
}

bool EndsWithOfflineSuffix(const std::string& name) {
    const std::string suffix = COrvelApp::kOfflineSuffix;
    // The size test must come first: for a name shorter than the suffix, the unsigned subtraction
    // would wrap to a huge position and compare would throw.
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct ScreenRow {
    std::vector<int> ecuTypes;
    ViewClass installer;
    ViewClass user;
    ViewClass inputs;
    bool kestav;
};

// ECU type -> installer programming, user programming, inputs and outputs.
const std::vector<ScreenRow> kScreens = {
    {{1},
     ViewClass::CInstallerProgView,
     ViewClass::CVarroUserProgView,
     ViewClass::CInputsView,
     false},
    {{2, 5},
     ViewClass::COstraInstallerProgView,
     ViewClass::COstraUserProgView,
     ViewClass::COstraInputsView,
     false},
    {{3, 4, 7, 8, 9, 20},
     ViewClass::CTesselInstallerProgView,
     ViewClass::CTesselUserProgView,
     ViewClass::CTesselInputsView,
     false},
    {{6},
     ViewClass::COstraInstallerProgView,
     ViewClass::CBrennetProgView,
     ViewClass::COstraInputsView,
     false},
    {{10, 118}, ViewClass::CKestavView, ViewClass::CKestavView, ViewClass::CKestavView, true},
    {{17, 18, 19, 21, 22, 23, 24, 25},
     ViewClass::CPellinInstallerProgView,
     ViewClass::COstraUserProgView,
     ViewClass::COstraInputsView,
     false},
};

}  // namespace

COrvelApp::COrvelApp() : COrvelApp(Environment()) {}

COrvelApp::COrvelApp(Environment environment)
    : m_systemTable(SystemTable()),
      m_strAlphaCode(m_linkState.alphaCode),
      m_bOffline(m_linkState.offline),
      m_env(std::move(environment)) {
    // The store is made once, from the values present at construction, so ReadWriteSafety has to
    // fill the environment beforehand. With an empty folder m_pBackups stays null, and
    // GetBackupStore hands out that null.
    if (!m_env.backupFolder.empty())
        m_pBackups = std::make_unique<CBackupStore>(m_env.backupFolder, m_env.backupsKept);
}

void COrvelApp::ReadWriteSafety(const Settings& settings, Environment& environment) {
    std::string verify = settings.Get("program", "verify_writes", "true");
    std::transform(verify.begin(), verify.end(), verify.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Only these four words turn verification off, so a misspelt setting keeps it on: "OFF" is
    // lowered to "off" and disables it, while "disabled" matches nothing and leaves it true.
    environment.verifyWrites = !(verify == "false" || verify == "no" || verify == "off" || verify == "0");
    // This temporary store serves only to work out the folder and count; the constructor builds
    // the lasting one from them.
    const CBackupStore store = CBackupStore::FromSettings(settings);
    environment.backupFolder = store.Folder();
    environment.backupsKept = store.Kept();
}

bool COrvelApp::LookupSystem(const std::string& code, bool& variant) const {
    const CSystemEntry* entry = m_systemTable.Lookup(code);
    // On a miss, variant keeps whatever the caller put in it.
    if (entry != nullptr)
        variant = entry->variant != 0;
    return entry != nullptr;
}

// Left to themselves, members are destroyed in reverse order of declaration, so m_link would go
// before m_pEEPROMDoc. The explicit resets give the order the pointers need: the document, then
// the link, then the link document it refers to.
COrvelApp::~COrvelApp() {
    // The EEPROM document talks through the link: it goes first.
    m_pEEPROMDoc.reset();
    m_link.reset();
    m_pLinkDoc.reset();
}

Clock& COrvelApp::GetClock() {
    // Chosen anew on each call, so a clock set through GetEnvironment takes effect here at once; a
    // MemoryServices built earlier keeps its old pointer.
    return m_env.clock != nullptr ? *m_env.clock : SystemClockInstance();
}

MessageBoxSeam& COrvelApp::GetMessages() {
    return m_env.messages != nullptr ? *m_env.messages : Messages();
}

ProgressSeam& COrvelApp::GetProgress() {
    return m_env.progress != nullptr ? *m_env.progress : Progress();
}

// Replacing the link document also destroys the EEPROM document, which is not rebuilt here.
// References to either old document are dead afterwards, and CreateEEPROMDoc has to be called
// again.
CSerialDataDoc& COrvelApp::CreateLinkDoc(CSerialDataDoc::Environment environment) {
    m_pEEPROMDoc.reset();
    m_link.reset();
    m_pLinkDoc = std::make_unique<CSerialDataDoc>(std::move(environment), m_linkState);
    m_link = std::make_unique<SerialDataDocLink>(*m_pLinkDoc);
    return *m_pLinkDoc;
}

MemoryServices COrvelApp::Services() {
    MemoryServices services;
    services.link = m_link.get();
    services.clock = &GetClock();
    services.messages = &GetMessages();
    services.progress = &GetProgress();
    services.localTime = m_env.localTime;
    services.verifyWrites = m_env.verifyWrites;
    return services;
}

CEEPROMDoc& COrvelApp::CreateEEPROMDoc() {
    // Assigning the new pointer alone would build the second document while the first still
    // existed; the reset makes sure just one uses the link at a time.
    m_pEEPROMDoc.reset();
    m_pEEPROMDoc = std::make_unique<CEEPROMDoc>(*this, Services());
    return *m_pEEPROMDoc;
}

void COrvelApp::SelectScreens(int ecuType) {
    for (const ScreenRow& row : kScreens) {
        // Type 5 matches the second row and gets the three Ostra screens; a type found in no row,
        // such as 11, runs off the end of the loop.
        if (std::find(row.ecuTypes.begin(), row.ecuTypes.end(), ecuType) == row.ecuTypes.end()) {
            continue;
        }
        m_pInstallerViewClass = row.installer;
        m_pUserViewClass = row.user;
        m_pInputsViewClass = row.inputs;
        if (row.kestav)
            m_bKestav = true;
        return;
    }
}

// A module counts as present when the exchange ends in LINK_OK; the content of the reply is not
// looked at. m_pLinkDoc is dereferenced unchecked, so callers test it first.
bool COrvelApp::ProbeNode(uint8_t node) {
    CLinkPacket request = TypeQuery(node);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    return m_pLinkDoc->GetChannel().Transact(request, reply, kProbeTimeoutMs) == LINK_OK;
}

// Sends a type query purely for the traffic: result and reply are dropped. Like ProbeNode, it
// needs an existing link document.
void COrvelApp::KeepUnitBusy() {
    CLinkPacket request = TypeQuery(NODE_CONTROL_UNIT);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    m_pLinkDoc->GetChannel().Transact(request, reply, kKeepBusyTimeoutMs);
}

bool COrvelApp::ProbeStarterModule() {
    // The && skips the probe when there is no link document, and the flag is then cleared rather
    // than left at an older value.
    m_bStarterModule = m_pLinkDoc && ProbeNode(NODE_STARTER);
    return m_bStarterModule;
}

bool COrvelApp::ProbeVoiceModule() {
    m_bVoiceModule = m_pLinkDoc && ProbeNode(NODE_VOICE);
    return m_bVoiceModule;
}

bool COrvelApp::ProbeWindowModules() {
    m_nWindowChannels = 0;
    m_bWindowModule = false;
    if (!m_pLinkDoc)
        return false;
    CDriverChannel& channel = m_pLinkDoc->GetChannel();
    uint8_t data[3] = {OP_QUERY, 0x13, 1};
    CLinkPacket requestA(NODE_WINDOWS, NODE_PROGRAM, data, sizeof data, 1);
    CLinkPacket requestB = TypeQuery(NODE_CONTROL_UNIT);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();

    if (channel.Transact(requestA, reply, kProbeTimeoutMs) != LINK_OK)
        return false;
    m_bWindowModule = true;
    int channelNumber = 1;
    bool answered = true;
    // If channels 1 to 3 answer and 4 is silent, the counter has already moved to 4 when the loop
    // stops, so 4 is stored. With every channel answering, it stops at 16.
    while (channelNumber < kMaxWindowChannel && answered) {
        ++channelNumber;
        data[2] = static_cast<uint8_t>(channelNumber);
        requestA.SetData(data, sizeof data);
        answered = m_pLinkDoc->SendCommand(requestA, reply, kProbeTimeoutMs) == LINK_OK;
        // The control unit is addressed after each channel, even a silent one. Reusing reply is
        // harmless, since answered was settled above.
        channel.Transact(requestB, reply, kKeepBusyTimeoutMs);
    }
    m_nWindowChannels = channelNumber;
    return m_bWindowModule;
}

bool COrvelApp::InterrogateSystem() {
    if (!m_pLinkDoc)
        return false;
    ProgressSeam& progress = GetProgress();
    WaitCursorScope wait(progress);
    progress.Open(kInterrogatingCaption, 5);
    progress.SetPosition(0);

    CDriverChannel& channel = m_pLinkDoc->GetChannel();
    channel.SetOrvelMode(true);
    // The pause lies between switching the mode on and the first query; its length comes from the
    // environment.
    GetClock().SleepMs(m_env.orvelModePauseMs);

    m_bSystemFound = false;
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    // A silent unit is asked three times with a 1000 ms timeout each; the first good reply ends
    // the loop and stays in reply for the type below.
    for (int attempt = 0; attempt < 3 && !m_bSystemFound; ++attempt) {
        CLinkPacket request = TypeQuery(NODE_CONTROL_UNIT);
        m_bSystemFound = channel.Transact(request, reply, kInterrogateTimeoutMs) == LINK_OK;
    }

    if (m_bSystemFound) {
        // The type byte is read as signed: 118 stays 118, but 0xFF becomes -1, which no screen row
        // lists.
        SelectScreens(static_cast<int8_t>(reply.Data(2)));
        progress.SetPosition(1);
        // The bar moves only for modules that answer, so with just a voice module it goes from 1
        // to 4 and stays there.
        if (ProbeStarterModule())
            progress.SetPosition(2);
        KeepUnitBusy();
        if (ProbeVoiceModule())
            progress.SetPosition(4);
        KeepUnitBusy();
        if (ProbeWindowModules())
            progress.SetPosition(5);
        KeepUnitBusy();
        progress.Close();
    } else {
        GetMessages().Show(kErrorReadingType);
        m_bSystemFound = false;
    }

    KeepUnitBusy();
    progress.Close();
    return m_bSystemFound;
}

bool COrvelApp::SetUpOfflineSystem() {
    // The alpha code must be set before this call. An unknown code returns before anything is
    // changed.
    const CSystemEntry* entry = m_systemTable.Lookup(m_strAlphaCode);
    if (entry == nullptr)
        return false;
    m_strSystemName = entry->displayName;
    m_strDefaultsFile = entry->defaultsFile;
    SelectScreens(entry->ecuType);
    m_bSystemFound = true;
    m_bProgrammingAllowed = true;
    // No module is probed on this path; all three are simply marked present.
    m_bStarterModule = true;
    m_bVoiceModule = true;
    m_bWindowModule = true;
    return true;
}

bool COrvelApp::ReadUnitVersion() {
    if (!m_pLinkDoc)
        return false;
    CLinkPacket request = TypeQuery(NODE_CONTROL_UNIT);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    if (m_pLinkDoc->SendCommand(request, reply, kProbeTimeoutMs) != LINK_OK)
        return false;
    // Low byte first: data bytes 0x05 and 0x02 give 0x0205, or 517. After a failed query the
    // earlier version is kept.
    m_nUnitVersion = static_cast<uint16_t>(reply.Data(3) | (reply.Data(4) << 8));
    return true;
}

// True means the type came from the table. A type read from the unit is still returned with false,
// so callers must look at ecuType too; 0 there means that no reply supplied one, or that the reply
// itself held 0.
bool COrvelApp::GetSystemType(int& ecuType) {
    if (const CSystemEntry* entry = m_systemTable.Lookup(m_strAlphaCode)) {
        ecuType = entry->ecuType;
        return true;
    }
    ecuType = 0;
    if (m_pLinkDoc) {
        CLinkPacket request = TypeQuery(NODE_CONTROL_UNIT);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        if (m_pLinkDoc->SendCommand(request, reply, kProbeTimeoutMs) == LINK_OK) {
            ecuType = static_cast<int8_t>(reply.Data(2));
        }
    }
    return false;
}

std::string COrvelApp::UpdateTitle() {
    if (m_pLinkDoc) {
        CLinkPacket request = TypeQuery(NODE_CONTROL_UNIT);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        // The outcome is ignored: the caption is built from stored members whether or not the unit
        // answers.
        m_pLinkDoc->SendCommand(request, reply, kProbeTimeoutMs);
    }
    // The suffix is added to the stored name itself, so the check keeps repeated calls from adding
    // it again.
    if (m_bOffline && !EndsWithOfflineSuffix(m_strSystemName))
        m_strSystemName += kOfflineSuffix;
    m_strTitlePrefix = TitlePrefix();
    return m_strTitlePrefix;
}

std::string COrvelApp::TitlePrefix() const {
    const bool mark = m_bOffline && !EndsWithOfflineSuffix(m_strSystemName);
    const std::string name = mark ? m_strSystemName + kOfflineSuffix : m_strSystemName;
    return std::string("Lorvan Orvel ") + kVersionMajor + "." + kVersionMinor + "; " + name;
}

bool COrvelApp::WriteSerialNumber(const std::string& text) {
    std::string serial = text;
    for (char& c : serial)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Index 10 is dropped: "KMQ12345A6BCD" becomes "KMQ12345A6CD". Only the length is tested here;
    // the pattern is the business of IsValidSerialNumber, which this method does not call.
    if (serial.size() == 13)
        serial = serial.substr(0, 10) + serial.substr(11, 2);
    if (serial.size() != 12 || !m_pEEPROMDoc)
        return false;
    return m_pEEPROMDoc->WriteSerialNumber(serial);
}

bool COrvelApp::IsValidSerialNumber(const std::string& text) const {
    // The qualifier is required: inside the class the plain name finds this one-argument member
    // and hides the free function.
    return orvel::IsValidSerialNumber(m_systemTable, text);
}

bool COrvelApp::LoadFactoryDefaults() {
    if (!m_pEEPROMDoc)
        return false;
    // SetUpOfflineSystem fills m_strDefaultsFile, so it has to succeed before this is called.
    return m_pEEPROMDoc->LoadFactoryDefaults(m_env.dataFolder, m_strDefaultsFile);
}

std::string COrvelApp::TestDataFile() const {
    if (!m_env.testDataFile.empty())
        return m_env.testDataFile;
    return m_env.dataFolder + "/" + kTestInputsFolder + "/" + kTestDataName;
}

std::string COrvelApp::TestOrderName() {
    return std::string(kTestInputsFolder) + "/" + kTestOrderName;
}

}  // namespace orvel
