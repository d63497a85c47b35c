/*
 * Checks how LOADCONF turns tesselsv.ini, or tesselsv.cfg when no .ini exists, in the working
 * directory into form.cfg and the derived server tables. kCases pairs a file's text with a
 * function that renders one setting as a string and with the string expected. The LoadConf suite
 * runs each pair in a fresh temporary directory, made the working directory, with a fresh TForm1.
 * The other tests cover which file is read, the own server entry, defaults without a file, what a
 * second read keeps, the log file and the warning for an unknown hub type.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/tform1.h"
#include "p10/numerics.h"
#include "support/casename.h"
#include "support/tempdir.h"

namespace {

using tessel::tconfig;
using tessel::TForm1;
using tesseltest::TempDir;
using tesseltest::WorkingDir;

// Renders a flag as on/off, so several flags compare as one string.
std::string flag(bool on) {
    return on ? "on" : "off";
}
std::string num(int32_t v) {
    return std::to_string(v);
}

// Joins the scan reason entries as NAME=reason; pairs. An entry with an empty name is a free slot
// and is skipped, so an empty table gives an empty string.
std::string scanreasons(const tconfig& c) {
    std::string out;
    for (const auto& e : c.scanreasons)
        if (!e.name.empty()) out += e.name + "=" + e.reason + ";";
    return out;
}

// Joins the SOP masks with | and keeps the text up to the first empty entry. With alice, bob*!*@*
// and empty slots the text starts alice|bob*!*@*||, find gives 14, and the first 15 characters,
// alice|bob*!*@*|, remain.
std::string soplist(const tconfig& c) {
    std::string out;
    for (const auto& m : c.soplist)
        out += m + "|";
    return out.substr(0, out.find("||") + 1);
}

// Any password form other than argon2id renders as digest.
std::string passform(const tconfig& c) {
    return c.passhash == tessel::tpassform::argon2id ? "argon2id" : "digest";
}

// Renders the eight password limits space-separated in the order listed, so a mismatch shows which
// position differs.
std::string passlimits(const tconfig& c) {
    std::string out;
    for (int32_t v : {c.passhashops, c.passhashmem, c.passhashrate, c.passfailhost,
                      c.passfailclient, c.passfailwindow, c.passlocktime, c.passfailannounce})
        out += (out.empty() ? "" : " ") + num(v);
    return out;
}

// Names each hub family as the file spells it; ? appears only for a value outside the three
// enumerators.
std::string hubtype(const tconfig& c) {
    switch (c.hubtype) {
    case tessel::thubtype::ircu: return "ircu";
    case tessel::thubtype::irculastmod: return "ircu-lastmod";
    case tessel::thubtype::nefarious: return "nefarious";
    }
    return "?";
}

// One table row: name labels it, get pulls the setting under test out of the loaded config, and
// expected is its rendering.
struct ConfCase {
    const char* name;
    std::string file;                               // content of tesselsv.ini
    std::function<std::string(const tconfig&)> get; // the setting under test
    std::string expected;
};

// Shown in test listings and failures instead of the struct's bytes.
void PrintTo(const ConfCase& c, std::ostream* os) {
    *os << c.name << ": " << testing::PrintToString(c.file);
}

// Rows show these rules. A key matches in any case, but only when written flush against =. The
// value is everything after the first =, blanks and case kept. CR, LF or CRLF end a line. # or ;
// in column one comments a line out, and a line with no = is ignored. The last assignment of a key
// wins. SERVERID keeps its low twelve bits, so 4097 gives 1 and -1 gives 4095. SCANGDURATION takes
// one to nine plain digits, and anything else gives -1.
const ConfCase kCases[] = {
    {"LowerCaseKey", "nicknick=Guardian\n", [](auto& c) { return c.nicknick; }, "Guardian"},
    {"BlanksAroundEqualsMakeTheKeyUnknown", "NICKNICK = Guardian\n",
     [](auto& c) { return c.nicknick; }, "NickServ"},
    {"ValueKeptAsWritten", "SERVERGCOS=My  Services \n", [](auto& c) { return c.servergcos; },
     "My  Services "},
    {"ValueAfterFirstEquals", "CONNECTPASS=a=b\n", [](auto& c) { return c.connectpass; }, "a=b"},
    {"EmptyValue", "AUTOGREET=\nOPERCHANNEL=\n",
     [](auto& c) { return c.autogreet + "/" + c.operchannel; }, "/"},
    {"ValuesKeepCaseAndBraces", "servhost=a{B}\nservuserid=x|Y\n",
     [](auto& c) { return c.servhost + " " + c.servuserid; }, "a{B} x|Y"},
    {"CrLfLineEnds", "NICKNICK=Guardian\r\nCHANNICK=Keeper\r\n",
     [](auto& c) { return c.nicknick + "/" + c.channick; }, "Guardian/Keeper"},
    {"CrAloneEndsALine", "NICKNICK=Guardian\rCHANNICK=Keeper",
     [](auto& c) { return c.nicknick + "/" + c.channick; }, "Guardian/Keeper"},
    {"HashComment", "#NICKNICK=Guardian\n", [](auto& c) { return c.nicknick; }, "NickServ"},
    {"SemicolonComment", ";NICKNICK=Guardian\n", [](auto& c) { return c.nicknick; }, "NickServ"},
    {"IndentedCommentIsAnUnknownKey", " #NICKNICK=Guardian\n NICKNICK=Guardian\n",
     [](auto& c) { return c.nicknick; }, "NickServ"},
    {"LineWithoutEqualsChangesNothing",
     "SCANREASONsocks=Open proxy\n\nnonsense\nSCANREASONhttp=Web proxy\n",
     [](auto& c) { return scanreasons(c); }, "SOCKS=Open proxy;HTTP=Web proxy;"},
    {"FlagOnlyOneIsOn", "USEKILL=1\nSETTIME=1\n",
     [](auto& c) { return flag(c.usekill) + flag(c.settime); }, "onon"},
    {"FlagWordsTurnItOff", "HIDDENHOST=yes\nCRYPTPASS=true\nALLOWNICKREG=on\nALLOWCHANREG=01\n",
     [](auto& c) {
         // yes, true, on and 01 are not 1, so each of these four flags ends off.
         return flag(c.hiddenhost) + flag(c.cryptpass) + flag(c.allownickreg) +
                flag(c.allowchanreg);
     },
     "offoffoffoff"},
    {"FlagEmptyIsOff", "SAFEIDENTIFY=\n", [](auto& c) { return flag(c.safeidentify); }, "off"},
    {"Integers", "UMODE=0\nNICKEXPIRE=-5\nCHANEXPIRE=+7\nMAXCHANPERUSER=10\n",
     [](auto& c) {
         // Signs are accepted: -5 stays negative and +7 reads as 7.
         return num(c.umode) + " " + num(c.nickexpire) + " " + num(c.chanexpire) + " " +
                num(c.maxchanperuser);
     },
     "0 -5 7 10"},
    {"InvalidIntegersLeaveTheSetting",
     "CLONEWARN=3\nCLONEWARN=4x\nCLONEKILL=99999999999\nLOGMASK= 5\nUMODE=\n",
     [](auto& c) {
         // Worked: CLONEWARN keeps 3 because 4x has trailing text. 99999999999 does not fit 32
         // bits and LOGMASK= 5 starts with a blank, so both stay 0. An empty UMODE keeps its
         // default, 1.
         return num(c.clonewarn) + " " + num(c.clonekill) + " " + num(c.logmask) + " " +
                num(c.umode);
     },
     "3 0 0 1"},
    {"ServerIdMasked", "SERVERID=4097\n",
     [](auto& c) { return num(c.serverid) + " " + c.servernumeric; }, "1 AB"},
    {"ServerIdNotANumberKeepsThePreviousValue", "SERVERID=10\nSERVERID=abc\n",
     [](auto& c) { return num(c.serverid) + " " + c.servernumeric; }, "10 AK"},
    {"ServerIdNegativeMasked", "SERVERID=-1\n", [](auto& c) { return num(c.serverid); }, "4095"},
    {"ScanDurationDigits", "SCANGDURATION=3600\n", [](auto& c) { return num(c.scangduration); },
     "3600"},
    {"ScanDurationNineDigits", "SCANGDURATION=999999999\n",
     [](auto& c) { return num(c.scangduration); }, "999999999"},
    {"ScanDurationTenDigits", "SCANGDURATION=1234567890\n",
     [](auto& c) { return num(c.scangduration); }, "-1"},
    {"ScanDurationSigned", "SCANGDURATION=+60\n", [](auto& c) { return num(c.scangduration); },
     "-1"},
    {"ScanDurationNegative", "SCANGDURATION=-60\n", [](auto& c) { return num(c.scangduration); },
     "-1"},
    {"ScanDurationEmpty", "SCANGDURATION=\n", [](auto& c) { return num(c.scangduration); }, "-1"},
    {"MsgCommandPrivmsg", "MSGCOMMAND=PRIVMSG\n", [](auto& c) { return c.msgcommand; }, "P"},
    {"MsgCommandLowerP", "MSGCOMMAND=p\n", [](auto& c) { return c.msgcommand; }, "P"},
    {"MsgCommandLowerPrivmsgIsNotRecognised", "MSGCOMMAND=privmsg\n",
     [](auto& c) { return c.msgcommand; }, "O"},
    {"MsgCommandNotice", "MSGCOMMAND=NOTICE\n", [](auto& c) { return c.msgcommand; }, "O"},
    {"SopWordsReplaceTheList", "SOP=alice  bob*!*@*\nSOP= carol \n",
     [](auto& c) { return soplist(c); }, "carol|"},
    {"SopWords", "SOP=alice  bob*!*@*\n", [](auto& c) { return soplist(c); }, "alice|bob*!*@*|"},
    {"ScanReasonSameNameInAnyCase", "SCANREASONsocks=Open proxy\nSCANREASONSOCKS=Proxy\n",
     [](auto& c) { return scanreasons(c); }, "SOCKS=Proxy;"},
    {"ScanReasonTableFull",
     "SCANREASON1=r1\nSCANREASON2=r2\nSCANREASON3=r3\nSCANREASON4=r4\nSCANREASON5=r5\n"
     "SCANREASON6=r6\nSCANREASON7=r7\nSCANREASON8=r8\nSCANREASON9=r9\nSCANREASON10=r10\n"
     "SCANREASON11=r11\nSCANREASON3=again\n",
     [](auto& c) { return scanreasons(c); },
     "1=r1;2=r2;3=again;4=r4;5=r5;6=r6;7=r7;8=r8;9=r9;10=r10;"},
    {"ScanReasonNameCut", "SCANREASON" + std::string(250, 'p') + "=long\n",
     [](auto& c) { return num(static_cast<int32_t>(c.scanreasons[0].name.size())); }, "200"},
    {"LastValueWins", "CONNECTPORT=4400\nCONNECTPORT=4401\n", [](auto& c) { return c.connectport; },
     "4401"},
    {"PassHashDefaultsToTheDigest", "", [](auto& c) { return passform(c); }, "digest"},
    {"PassHashArgon2idInAnyCase", "passhash=Argon2id\n", [](auto& c) { return passform(c); },
     "argon2id"},
    {"PassHashUnknownIsTheDigest", "PASSHASH=bcrypt\n", [](auto& c) { return passform(c); },
     "digest"},
    {"PasswordLimitsDefault", "", [](auto& c) { return passlimits(c); },
     "2 4096 30 5 10 600 600 10"},
    {"PasswordLimitsSet",
     "PASSHASHOPS=3\nPASSHASHMEM=8192\nPASSHASHRATE=0\nPASSFAILHOST=3\nPASSFAILCLIENT=0\n"
     "PASSFAILWINDOW=60\nPASSLOCKTIME=120\nPASSFAILANNOUNCE=5\nPASSHASHOPS=x\n",
     [](auto& c) { return passlimits(c); }, "3 8192 0 3 0 60 120 5"},
    {"HubTypeDefaultsToIrcu", "", [](auto& c) { return hubtype(c); }, "ircu"},
    {"HubTypeInAnyCase", "hubtype=IRCU-LastMod\n", [](auto& c) { return hubtype(c); },
     "ircu-lastmod"},
    {"HubTypeNefarious", "HUBTYPE=nefarious\n", [](auto& c) { return hubtype(c); }, "nefarious"},
    {"HubTypeUnknownIsIrcu", "HUBTYPE=nefarious\nHUBTYPE=unreal\n",
     [](auto& c) { return hubtype(c); }, "ircu"},
    {"HubTypeEmptyIsIrcu", "HUBTYPE=\n", [](auto& c) { return hubtype(c); }, "ircu"},
    {"HubTypeWithTrailingBlankIsUnknown", "HUBTYPE=nefarious \n",
     [](auto& c) { return hubtype(c); }, "ircu"},
};

// More rules from the rows: MSGCOMMAND=PRIVMSG, P or p gives P, and anything else, lower-case
// privmsg included, gives O. A later SOP line replaces the list, split on blanks. Scan reason
// names are upper-cased and matched in any case. They are cut to 200 characters and held in ten
// entries, so an eleventh new name is dropped while an existing one is still updated.
class LoadConf : public testing::TestWithParam<ConfCase> {};

// A fresh directory and form per row, so each row starts from the defaults and sees only its own
// file.
TEST_P(LoadConf, AppliesTheRule) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    dir.write("tesselsv.ini", GetParam().file);
    TForm1 form;
    form.LOADCONF();
    EXPECT_EQ(GetParam().get(form.cfg), GetParam().expected);
}

// PASSHASH and HUBTYPE words match in any case but exactly: an unknown word or a trailing blank
// gives the digest or ircu, even after an earlier valid HUBTYPE line.
INSTANTIATE_TEST_SUITE_P(Rules, LoadConf, testing::ValuesIn(kCases), tesseltest::casename);

// tesselsv.cfg is read only while no tesselsv.ini exists; once the .ini appears the .cfg is
// ignored entirely, so NICKNICK falls back to NickServ.
TEST(LoadConfFiles, IniIsPreferredToCfg) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    dir.write("tesselsv.cfg", "NICKNICK=FromCfg\n");
    {
        // A separate form in its own scope, so the second read starts from a new object.
        TForm1 form;
        form.LOADCONF();
        EXPECT_EQ(form.cfg.nicknick, "FromCfg");
    }
    dir.write("tesselsv.ini", "CHANNICK=FromIni\n");
    TForm1 form;
    form.LOADCONF();
    EXPECT_EQ(form.cfg.channick, "FromIni");
    EXPECT_EQ(form.cfg.nicknick, "NickServ");
}

// SERVERID gives the server number and its two-character numeric, 10 giving AK. Slot 0 of the
// server table is the services' own server, with its name as written and an upper-case lookup key,
// and serverbynumber points number 10 at that slot.
TEST(LoadConfFiles, DerivesOwnServer) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    dir.write("tesselsv.ini", "SERVERID=10\nSERVERNAME=svc.Example.net\n");
    TForm1 form;
    form.LOADCONF();
    EXPECT_EQ(form.cfg.servernumber, 10);
    EXPECT_EQ(form.cfg.servernumeric, "AK");
    EXPECT_EQ(form.net.servers[0].numeric, 10);
    EXPECT_EQ(form.net.servers[0].name, "svc.Example.net");
    EXPECT_EQ(form.net.servers[0].namekey, "SVC.EXAMPLE.NET");
    EXPECT_EQ(form.net.serverbynumber[10], 0);
}

// Without any file the defaults hold, and the own numeric is still derived
// from the random server number: an empty numeric would break every line.
TEST(LoadConfFiles, MissingFileGivesDefaultsAndAUsableNumeric) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    TForm1 form;
    form.LOADCONF();
    // A default-built tconfig gives the expected connect address without restating it here.
    const tconfig defaults;
    EXPECT_EQ(form.cfg.servername, tessel::kDefaultServerName);
    EXPECT_EQ(form.cfg.servhost, tessel::kDefaultServerName);
    EXPECT_EQ(form.cfg.connectaddr, defaults.connectaddr);
    EXPECT_EQ(form.cfg.connectport, "6667");
    EXPECT_EQ(form.cfg.msgcommand, "O");
    EXPECT_FALSE(form.log.logopen);
    // The random server number lies in 0..4095, and the numeric is its two-character encoding,
    // mapped to slot 0 like a configured one.
    ASSERT_GE(form.cfg.serverid, 0);
    ASSERT_LE(form.cfg.serverid, 4095);
    EXPECT_EQ(form.cfg.servernumeric,
              tessel::encodenumeric(static_cast<uint32_t>(form.cfg.serverid), 2));
    EXPECT_EQ(form.net.serverbynumber[form.cfg.serverid], 0);
}

// A second run starts from the defaults again, except for the scanner
// settings, and forgets every server number it had mapped.
TEST(LoadConfFiles, RereadResetsAllButTheScanner) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    dir.write("tesselsv.ini", "NICKNICK=Guardian\nSCANNER=1\nSCANGDURATION=60\nSOP=alice\n"
                              "SCANREASONsocks=Proxy\nSERVERID=1\nUSEKILL=1\nMSGCOMMAND=P\n"
                              "HUBTYPE=nefarious\n");
    TForm1 form;
    form.LOADCONF();
    // Maps number 10 to slot 1, as a remote server's entry would be, so the second read can be
    // seen to clear it.
    form.net.serverbynumber[10] = 1; // a remote server seen on the link
    dir.write("tesselsv.ini", "SERVERID=2\n");
    form.LOADCONF();
    // SCANNER and SCANGDURATION survive the second read. The other settings return to their
    // defaults, the SOP list, scan reasons and hub type among them.
    EXPECT_EQ(form.cfg.nicknick, "NickServ");
    EXPECT_FALSE(form.cfg.usekill);
    EXPECT_EQ(form.cfg.msgcommand, "O");
    EXPECT_EQ(hubtype(form.cfg), "ircu");
    EXPECT_TRUE(form.cfg.scanner);
    EXPECT_EQ(form.cfg.scangduration, 60);
    EXPECT_EQ(form.cfg.soplist[0], "");
    EXPECT_EQ(scanreasons(form.cfg), "");
    // The number map is rebuilt: the remote entry and the old own number 1 are cleared, and the
    // new number 2 points at slot 0 with numeric AC.
    EXPECT_EQ(form.net.serverbynumber[10], -1);
    EXPECT_EQ(form.net.serverbynumber[1], -1);
    EXPECT_EQ(form.net.serverbynumber[2], 0);
    EXPECT_EQ(form.cfg.servernumeric, "AC");
}

// LOGFILE is opened for appending, so the text already in old.log stays.
TEST(LoadConfFiles, LogFileOpenedForAppending) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    dir.write("old.log", "kept\n");
    dir.write("tesselsv.ini", "LOGFILE=old.log\nLOGMASK=1\n");
    TForm1 form;
    form.LOADCONF();
    EXPECT_TRUE(form.log.logopen);
    form.clock.now = 1796870000;
    // The first write of a day adds a *** line with the full date before the entry, and the entry
    // carries hour and minute with no leading zero on the hour.
    form.LOGWRITE(1, "appended");
    const std::string appended = "kept\n*** Thu Dec 10 02:33:20 2026\n[2:33] appended\n";
    EXPECT_EQ(dir.read("old.log"), appended);

    // A log that cannot be opened leaves the services without one: nothing
    // more goes to the old file, and nothing is created.
    dir.write("tesselsv.ini", "LOGFILE=missing/dir/x.log\nLOGMASK=1\n");
    // A log path that cannot be opened leaves no log open instead of keeping the old one, and no
    // directory is made for it.
    form.LOADCONF();
    EXPECT_FALSE(form.log.logopen);
    form.LOGWRITE(1, "dropped");
    EXPECT_EQ(dir.read("old.log"), appended);
    EXPECT_FALSE(dir.exists("missing"));
}

// An unknown hub family is not silently treated as ircu: the fallback is
// written to standard output and to the log, at every read of the file.
TEST(LoadConfFiles, UnknownHubTypeIsReported) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    dir.write("tesselsv.ini", "LOGFILE=x.log\nLOGMASK=4096\nHUBTYPE=ircu-2.10.12.19\n");
    TForm1 form;
    form.clock.now = 1796870000;
    // Sets the last log day to today's day number, now / 86400, so the warning below is written
    // with no *** date line.
    form.log.lastlogday = form.clock.now / 86400; // no date line
    const std::string warning = "Warning: unknown HUBTYPE \"ircu-2.10.12.19\", using ircu "
                                "(known: ircu, ircu-lastmod, nefarious)";
    // The warning goes to standard output and, since LOGFILE is open, to the log with its time
    // prefix.
    testing::internal::CaptureStdout();
    form.LOADCONF();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), warning + "\n");
    EXPECT_EQ(dir.read("x.log"), "[2:33] " + warning + "\n");

    // A known hub type on the next read prints nothing and adds nothing to the log.
    dir.write("tesselsv.ini", "LOGFILE=x.log\nLOGMASK=4096\nHUBTYPE=ircu-lastmod\n");
    testing::internal::CaptureStdout();
    form.LOADCONF();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dir.read("x.log"), "[2:33] " + warning + "\n");
}

} // namespace
