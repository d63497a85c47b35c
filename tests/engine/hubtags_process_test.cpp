// The daemon linked to a hub that puts IRCv3 message tags in front of its
// lines, as the development branch of Undernet ircu does: the traffic of a
// capture from such a hub, replayed, must get the very answers the same
// traffic gets from a hub without tags (Debian's ircu).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "registry/encodepass.h"
#include "support/daemon.h"
#include "support/scriptedhub.h"

namespace {

using tesseltest::DaemonDir;
using tesseltest::ScriptedHub;
using Lines = std::vector<std::string>;

// Deadline for anything the daemon does at once; not a statement about speed.
constexpr int kWait = 30;

struct hubline {
    std::string tagged; // as the tagging hub sent it
    std::string plain = ""; // the same from Debian's hub, when it differs by more than the tags
};

// The capture's traffic after the handshake (alice = AKAAI, bob = AKAAJ), with
// alice giving up her op and identifying added. Debian's hub writes no tags and no setter in T.
const std::vector<hubline> kTraffic = {
    {"@time=2026-12-10T11:22:23.000Z AK N alice 1 1796901743 ~alice 127.0.0.1 B]AAAB AKAAI "
     ":bar client alice"},
    {"AK B #tags 1796901743 AKAAI:o"},
    {"AK EB "},
    {"AK EA "},
    {"@time=2026-12-10T11:22:26.000Z AKAAI P NickServ@services.test :help"},
    {"@time=2026-12-10T11:22:26.000Z AKAAI P ABAAB :hello"},
    {"@time=2026-12-10T11:22:26.000Z AKAAI M #tags +m 1796901743"},
    {"@time=2026-12-10T11:22:26.000Z AK N bob 1 1796901746 ~bob 127.0.0.1 B]AAAB AKAAJ "
     ":bar client bob"},
    {"@time=2026-12-10T11:22:26.000Z AKAAJ J #tags 1796901743"},
    {"@time=2026-12-10T11:22:27.000Z AKAAJ L #tags"},
    {"@time=2026-12-10T11:22:27.000Z AKAAJ Q :Quit: gone"},
    {"@time=2026-12-10T11:22:27.000Z AKAAI M #tags -o AKAAI 1796901743"},
    {"@time=2026-12-10T11:22:27.000Z AKAAI P NickServ@services.test :IDENTIFY secret"},
    {"@time=2026-12-10T11:22:28.000Z AKAAI T #tags 1796901743 1796901748 alice :a topic",
     "AKAAI T #tags 1796901743 1796901748 :a topic"},
    {"@time=2026-12-10T11:22:30.000Z AKAAI N alice2 1796901750"},
};

std::string untagged(const hubline& l) {
    if (!l.plain.empty()) return l.plain;
    return l.tagged[0] == '@' ? l.tagged.substr(l.tagged.find(' ') + 1) : l.tagged;
}

class HubTags : public testing::Test {
protected:
    // One run of the daemon: alice's nick and #tags are registered to her,
    // bob is on the channel's AKICK list. Returns what the services sent from
    // the end of their burst to the answer of the closing pings, and what they
    // had stored for #tags when stopped.
    static Lines replay(bool tagged, std::string& chanserv) {
        DaemonDir dir;
        ScriptedHub hub;
        const std::string recent = std::to_string(std::time(nullptr));
        dir.write("nickserv.db", "nick=alice\nlastdate=" + recent +
                                     "\npass=" + tessel::encodepass("secret", true) +
                                     "\naccess=*@127.0.0.1 \n");
        dir.write("chanserv.db", "channel=#tags\nlastdate=" + recent +
                                     "\nTS=1796901743\nowner=alice\nmlock=+nt\nakick=bob!*@* \n");
        dir.write("operserv.db", "BootTime=1796901565\n");
        dir.write("tesselsv.ini",
                  "CONNECTADDR=127.0.0.1\nCONNECTPORT=" + std::to_string(hub.port()) +
                      "\nCONNECTPASS=linkpass\nSERVERNAME=services.test\n"
                      "SERVHOST=services.test\nSERVERID=1\n");
        const pid_t pid = dir.start({"foreground"});
        EXPECT_TRUE(hub.accept(kWait));
        EXPECT_TRUE(hub.readuntilprefix("SERVER ", kWait));
        hub.send("PASS :linkpass");
        hub.send("SERVER hub.test 1 1796901565 1796901743 J10 AKA]] +h6 :ircu master test hub");
        EXPECT_TRUE(hub.readuntilprefix("AB EB", kWait));
        const size_t from = hub.received.size();
        for (const hubline& l : kTraffic)
            hub.send(tagged ? l.tagged : untagged(l));
        // Mode changes leave after the replies of their batch: a second ping,
        // in a batch of its own, is answered after them.
        for (const std::string token : {"1", "2"}) {
            const std::string ping = "AK G !" + token + " services.test " + token;
            hub.send(tagged ? "@time=2026-12-10T11:22:31.000Z " + ping : ping);
            const std::string pong = "AB Z services.test :" + token;
            EXPECT_TRUE(hub.readuntil([&](const std::string& l) { return l == pong; }, kWait));
        }
        Lines sent(hub.received.begin() + static_cast<std::ptrdiff_t>(from), hub.received.end());
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(hub.waitclosed(kWait));
        EXPECT_EQ(dir.waitexit(pid, kWait), 0);
        chanserv = dir.read("chanserv.db");
        return sent;
    }
};

TEST_F(HubTags, TaggedTrafficIsAnsweredAsWithoutTags) {
    std::string taggedstore;
    std::string plainstore;
    const Lines tagged = replay(true, taggedstore);
    const Lines plain = replay(false, plainstore);
    EXPECT_EQ(tagged, plain);
    // Not two silences: alice is warned, bob kicked by the AKICK entry,
    // alice identified and given back her op, and her topic stored whole
    // (the setter's nick in front of it is not taken for part of it).
    const Lines expected = {
        "ABAAB O AKAAI :This nick is owned by someone else. Please choose another.",
        "ABAAB O AKAAI :Unknown command: hello. Type /msg NickServ HELP for a list of commands.",
        "ABAAA M #tags +b *!*@127.0.0.1",
        "ABAAA K #tags AKAAJ :You are banned from this channel",
        "ABAAB O AKAAI :Password accepted, you are now recognized.",
        "ABAAA M #tags +o AKAAI",
    };
    for (const std::string& line : expected)
        EXPECT_NE(std::find(tagged.begin(), tagged.end(), line), tagged.end()) << line;
    for (const std::string* store : {&taggedstore, &plainstore})
        EXPECT_NE(store->find("\ntopic=a topic\n"), std::string::npos) << *store;
}

} // namespace
