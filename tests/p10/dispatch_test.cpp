/*
 * Checks how single lines from the hub are dispatched: Harness::feed hands one line to the
 * dispatcher, take returns and clears the lines the services sent, and bottalkobserver, when set,
 * records each call that routes text to a service. The tests cover the 510-byte rule and the
 * stripping of message tags ahead of it, the answers to pings and end of burst, the routing of
 * private messages and notices, the splitting of words and targets with their limits, and lines
 * that must neither crash nor change the network picture. Table-driven cases print only their
 * name, through PrintTo and casename.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/casename.h"
#include "support/harness.h"
#include "support/lines.h"
#include "support/netpicture.h"

namespace {

using Lines = std::vector<std::string>;
using tesseltest::Harness;
using tesseltest::startingwith;

// A ping whose whole line is exactly `length` bytes long.
std::string pingline(size_t length) {
    // The head is 6 bytes, so length must be at least 6; pingline(510) is "AK G :" followed by 504
    // x's.
    const std::string head = "AK G :";
    return head + std::string(length - head.size(), 'x');
}

TEST(Dispatch, LineOf510BytesIsProcessedAnd511IsRefused) {
    Harness h;
    const std::string ok = pingline(510);
    h.feed(ok);
    // substr(6) drops "AK G :", so the pong carries the ping's 504-byte text as its last word.
    EXPECT_EQ(h.take(), Lines{"AB Z services.test :" + ok.substr(6)});

    const std::string toolong = pingline(511);
    h.feed(toolong);
    // A refused line is not dispatched: the warning names its length and quotes only its first 50
    // bytes.
    EXPECT_EQ(h.take(), Lines{"AB WA :received too long message, length 511 [" +
                              toolong.substr(0, 50) + "]"});
}

// One fed line and the exact lines the services must send in answer; an empty list means nothing
// may be sent.
struct TagCase {
    const char* name;
    std::string line;
    Lines sent;
};

void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

// The pong expected for a tagged ping whose text is "AB".
const std::string kPong = "AB Z services.test :AB";

// Message tags ("@" and the tags, up to the first blank) are dropped before
// the length rule and the source look at a line, and never answered.
const TagCase kTagCases[] = {
    {"TagWithValue", "@time=2026-12-10T11:22:26.000Z AK G :AB", {kPong}},
    {"TagsWithoutValuesAndSeveral", "@draft/typing;account=bob;+vendor.example/x=a\\sb AK G :AB",
     {kPong}},
    {"EmptyTagPart", "@ AK G :AB", {kPong}},
    {"BlanksAfterTheTags", "@time=1   AK G :AB", {kPong}},
    {"OnlyTags", "@time=2026-12-10T11:22:26.000Z", {}},
    {"OnlyTagsAndBlanks", "@time=1   ", {}},
    {"LengthRuleCountsTheRestOnly", "@time=1 " + pingline(510),
     {"AB Z services.test :" + pingline(510).substr(6)}},
    {"OverlongRestIsRefused", "@time=1 " + pingline(511),
     {"AB WA :received too long message, length 511 [" + pingline(511).substr(0, 50) + "]"}},
    {"TagPartAtTheLimit", "@" + std::string(8189, 't') + " AK G :AB", {kPong}},
    {"TagPartOverTheLimit", "@" + std::string(8190, 't') + " AK G :AB",
     {"AB WA :received too long message, length 8200 [@" + std::string(49, 't') + "]"}},
    {"OverlongOnlyTags", "@" + std::string(9000, 't'),
     {"AB WA :received too long message, length 9001 [@" + std::string(49, 't') + "]"}},
    {"AtSignLaterInTheLineIsNoTag", "AK G :@AB", {"AB Z services.test :@AB"}},
};

// The tag-part limit traced from the table: "@" plus 8189 t's is a tag part of 8190 bytes and is
// answered; with 8190 t's the line is refused, reporting the whole line's length, 1 + 8190 + 9 =
// 8200, and quoting "@" and 49 t's.
class Tags : public testing::TestWithParam<TagCase> {};

// Each case gets its own harness, so no state carries over between tag cases.
TEST_P(Tags, AreDroppedBeforeTheLineIsRead) {
    Harness h;
    h.feed(GetParam().line);
    EXPECT_EQ(h.take(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Lines, Tags, testing::ValuesIn(kTagCases), tesseltest::casename);

// The pong repeats the last word whether or not it follows a colon; the lowercase "ak g" line is
// answered as well, unlike end of burst, where the case of the source numeric matters.
TEST(Dispatch, PingIsAnsweredWithItsLastWord) {
    Harness h;
    h.feed("AK G :AB");
    h.feed("AK G !1796870091.135105 services.test 1796870091.135105");
    h.feed("ak g :lower");
    EXPECT_EQ(h.take(), (Lines{"AB Z services.test :AB", "AB Z services.test :1796870091.135105",
                               "AB Z services.test :lower"}));
}

// A fed line and whether the services must answer it with "AB EA".
struct EndOfBurstCase {
    const char* line;
    bool acknowledged;
};

TEST(Dispatch, EndOfBurstIsAcknowledgedOnlyForTheHubsExactNumeric) {
    const EndOfBurstCase cases[] = {
        {"AK EB ", true}, // the hub writes a trailing blank
        {"AK eb", true},  // the token matches in any case ...
        {"Ak EB", false}, // ... the numeric does not
        {"AL EB", false}, // another server's end of burst
        {"AKAAA EB", false},
    };
    for (const auto& c : cases) {
        // A fresh harness per case keeps one case's acknowledgement from hiding a missing one in
        // the next.
        Harness h;
        h.feed(c.line);
        EXPECT_EQ(h.take(), c.acknowledged ? Lines{"AB EA"} : Lines{}) << c.line;
    }
}

// One call seen by bottalkobserver: bot index, user index, whether the target was written as
// name@server, and the text; the defaulted == lets EXPECT_EQ compare whole call lists.
struct TalkCall {
    int bot;
    int32_t user;
    bool addressed;
    std::string text;
    bool operator==(const TalkCall&) const = default;
};

void PrintTo(const TalkCall& c, std::ostream* os) {
    *os << "{bot " << c.bot << ", user " << c.user << (c.addressed ? ", addressed, " : ", ")
        << testing::PrintToString(c.text) << "}";
}

class BotRouting : public testing::Test {
protected:
    // alice is added before the observer is set, and take() drops what adding her sent, so each
    // test sees only its own output and calls.
    BotRouting() {
        alice = h.adduser("alice", "AKAAA");
        h.take();
        h.form.bottalkobserver = [this](int bot, int32_t user, bool addressed,
                                        const std::string& text) {
            calls.push_back({bot, user, addressed, text});
        };
    }
    Harness h;
    int32_t alice = -1;
    std::vector<TalkCall> calls;
};

TEST_F(BotRouting, PrivateMessagesReachTheAddressedService) {
    struct Case {
        const char* line;
        int bot; // -1: no service is addressed
        bool addressed;
    };
    // A numeric and a name@server target, in any case, reach the same bot index, with addressed
    // false or true; an unused numeric, a name on another server, a channel or an unknown sender
    // reach none.
    const Case cases[] = {
        {"AKAAA P ABAAB :help me", 0, false},
        {"AKAAA P NickServ@services.test :help me", 0, true},
        {"AKAAA P nickserv@SERVICES.TEST :help me", 0, true},
        {"AKAAA P ABAAA :help me", 1, false},
        {"AKAAA P CHANSERV@Services.Test :help me", 1, true},
        {"AKAAA P ABAAC :help me", 2, false},
        {"AKAAA P OperServ@services.test :help me", 3, true},
        {"AKAAA P ABAAD :help me", 3, false},
        {"AKAAA P ABAAE :help me", -1, false},
        {"AKAAA P NickServ@other.test :help me", -1, false},
        {"AKAAA P #channel :help me", -1, false},
        {"AKAAZ P ABAAB :help me", -1, false}, // nobody the services know
    };
    for (const auto& c : cases) {
        // The harness and alice are shared by all cases, so calls is cleared before each line.
        calls.clear();
        h.feed(c.line);
        if (c.bot < 0) {
            EXPECT_TRUE(calls.empty()) << c.line;
        } else {
            EXPECT_EQ(calls, (std::vector<TalkCall>{{c.bot, alice, c.addressed, "help me"}}))
                << c.line;
        }
    }
}

// A tagged line is read from its source on: the tags are not taken for it.
TEST_F(BotRouting, TaggedMessagesComeFromTheirSender) {
    // Both lines behave as their untagged forms: AKAAA resolves to alice, and the hub's notice
    // reaches bot 100 with user 0.
    h.feed("@time=2026-12-10T11:22:26.000Z AKAAA P NickServ@services.test :help me");
    h.feed("@time=2026-12-10T11:22:26.000Z AK O ABAAB :SCANNER 1.2.3.4 open proxy");
    EXPECT_EQ(calls, (std::vector<TalkCall>{{0, alice, true, "help me"},
                                            {100, 0, false, "SCANNER 1.2.3.4 open proxy"}}));
}

// A notice from the hub's own numeric reaches bot 100 with user 0; a user's notice to a service
// produces no call.
TEST_F(BotRouting, ServerNoticesFeedTheScannerAndUserNoticesAreIgnored) {
    h.feed("AK O ABAAB :SCANNER 1.2.3.4 open proxy");
    h.feed("AKAAA O ABAAA :hello there");
    EXPECT_EQ(calls, (std::vector<TalkCall>{{100, 0, false, "SCANNER 1.2.3.4 open proxy"}}));
}

TEST_F(BotRouting, AnErrorInAHandlerIsReportedAndTheLineAbandoned) {
    // The throwing observer replaces the recording one, so calls stays empty in this test.
    h.form.bottalkobserver = [](int, int32_t, bool, const std::string&) {
        throw std::runtime_error("boom");
    };
    // stdout is captured to check the printed report; takeexceptions returns the messages of the
    // exceptions the harness saw.
    testing::internal::CaptureStdout();
    h.feed("AKAAA P ABAAB :help");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "exception in parsecommand: boom\n");
    EXPECT_EQ(h.takeexceptions(), Lines{"boom"});
    // The dispatcher goes on with the next line.
    h.feed("AK G :AB");
    EXPECT_EQ(h.take(), Lines{"AB Z services.test :AB"});
}

TEST(Dispatch, WordsSplitAtBlanksUntilAColonAndTargetsAtCommas) {
    Harness h;
    const int32_t u = h.adduser("alice", "AKAAA");
    std::vector<std::string> texts;
    h.form.bottalkobserver = [&](int, int32_t, bool, const std::string& text) {
        texts.push_back(text);
    };
    // Runs of blanks separate words; from the first word starting with a colon, the rest is kept
    // as it stands, with its leading, doubled and trailing blanks and later colons.
    h.feed("AKAAA   P   ABAAB   :  two  blanks: kept ");
    h.feed("AKAAA P ABAAB");        // no text: the target is the last word
    h.feed("AKAAA P ABAAB :");      // empty text
    h.feed("AKAAA P ABAAB single"); // a last word without colon
    EXPECT_EQ(texts, (std::vector<std::string>{"  two  blanks: kept ", "ABAAB", "", "single"}));

    // Empty targets between commas are skipped: #a and #b fill alice's first two channel slots and
    // the third stays -1.
    h.feed("AKAAA J #a,,#b, 1796870000");
    const auto& chans = h.form.user(u).channels;
    EXPECT_EQ(h.form.channel(chans[0]).name, "#a");
    EXPECT_EQ(h.form.channel(chans[1]).name, "#b");
    EXPECT_EQ(chans[2], -1);
}

TEST(Dispatch, NickPrefixedLinesResolveTheSourceByNick) {
    Harness h;
    const int32_t u = h.adduser("alice", "AKAAA");
    // The source is given as a nick, matched regardless of case, and the quit removes her.
    h.feed(":ALICE Q :bye");
    EXPECT_FALSE(h.form.net.users.valid(u));
}

TEST(Dispatch, AtMostTwentyTargetsAreTaken) {
    Harness h;
    const int32_t u = h.adduser("alice", "AKAAA");
    std::string list;
    // Builds "#c0,#c1,...,#c24", 25 targets: only #c0 to #c19 are joined, #c20 is never created,
    // and every slot of alice's channel list holds a channel.
    for (int i = 0; i < 25; ++i)
        list += (i ? ",#c" : "#c") + std::to_string(i);
    h.feed("AKAAA J " + list);
    EXPECT_NE(h.form.GETCHANNAME("#c19"), -1);
    EXPECT_EQ(h.form.GETCHANNAME("#c20"), -1);
    for (int32_t chan : h.form.user(u).channels)
        EXPECT_NE(chan, -1);
}

TEST(Dispatch, QuitAndKillRemoveTheUser) {
    Harness h;
    tesseltest::logcapture log(h.form, 0x7fff);
    const int32_t a = h.adduser("alice", "AKAAA", "", "~alice", "a.example");
    const int32_t b = h.adduser("bob", "AKAAB");
    h.feed("AKAAA Q :Quit: bye");
    h.feed("AKAAA D AKAAB :hub.test!alice (go away)");
    // ABAAB is one of the services' numerics, not in the user table, so this kill removes nobody
    // and the services send nothing.
    h.feed("AK D ABAAB :hub.test (overruled by older nick)"); // a service: not a user
    EXPECT_FALSE(h.form.net.users.valid(a));
    EXPECT_FALSE(h.form.net.users.valid(b));
    EXPECT_EQ(startingwith(log.messages(), "Client quit: "),
              Lines{"Client quit: alice (~alice@a.example)"});
    EXPECT_EQ(startingwith(log.messages(), "Kill: "),
              Lines{"Kill: AKAAB (hub.test!alice (go away))"});
    EXPECT_TRUE(h.take().empty());
}

// ERROR arrives without a source while linkstate is 1; with linkstate 2 the hub's Y token is
// logged in the same form.
TEST(Dispatch, ErrorAndWallopsAreLogged) {
    Harness h;
    tesseltest::logcapture log(h.form, 0x7fff);
    h.feed("AKAAA WA :wallops from alice");
    h.form.link.linkstate = 1; // the hub says ERROR while the link is being set up
    h.feed("ERROR :Closing Link: services.test");
    h.form.link.linkstate = 2;
    h.feed("AK Y :Ghost");
    EXPECT_EQ(log.messages(),
              (Lines{"Wallops: wallops from alice", "received ERROR: Closing Link: services.test",
                     "received ERROR: Ghost"}));
}

// Lines that are cut short, garbled or name things nobody knows change
// nothing and crash nothing.
TEST(Dispatch, MalformedLinesLeaveThePictureAlone) {
    Harness h;
    const int32_t u = h.adduser("alice", "AKAAA");
    h.feed("AKAAA J #keep");
    h.take();
    // Each line is cut short, has a bad number or numeric, names an unknown channel, user or
    // server, or repeats the hub's numeric.
    const char* lines[] = {
        "",
        "AK",
        "AK ",
        ":",
        ": P",
        "AKAAA :",
        "AK B",
        "AK B #x",
        "AK B #keep notanumber +lk",
        "AK B #keep 1 +l",
        "AK J #nobody",
        "AKAAZ J #ghost",
        "AKAAZ C #ghost 5",
        "AKAAZ L #keep",
        "AK M",
        "AK M #nowhere +o AKAAA",
        "AK M #keep +o",
        "AK M #keep +v ]]]]]",
        "AK M nobody :+o",
        "AK OM #keep",
        "AK K #keep",
        "AK K #nowhere AKAAA",
        "AK T",
        "AK CM",
        "AK CM #nowhere",
        "AK SQ",
        "AK SQ unknown.test",
        "AK D",
        "AK D ]]",
        "AK Q",
        "AK S",
        "AK S x 2 0 0 J10 !! +s :bad numeric",
        "AK N",
        "AKAAZ N someone 12",
        "AK N bob 1 notanumber u h B]AAAB AZAAA :on an unknown server",
        "AK N bob 1 1 u h B]AAAB !!!!! :garbled numeric",
        "AK EB",
        "AK P",
        "AK O",
        "AK V",
        "AK UNKNOWNTOKEN a b c",
        "AK SVSNICK AKAAA newnick",
        "AKAAA N",                              // a nick change without a nick
        "AK S dup.test 2 0 1 J10 AKAA] + :dup", // the hub's numeric again
    };
    for (const char* line : lines)
        h.feed(line);
    // Afterwards alice still resolves, no bob exists, #keep holds only alice in her first member
    // slot, and server slot 2 stayed free while slot 1 is still in use.
    EXPECT_EQ(h.form.GETNICK("alice"), u);
    EXPECT_EQ(h.form.GETNICK("bob"), -1);
    const int32_t keep = h.form.GETCHANNAME("#keep");
    ASSERT_NE(keep, -1);
    EXPECT_EQ(h.form.channel(keep).membercount, 1);
    EXPECT_EQ(h.form.channel(keep).members[h.form.user(u).memberslots[0]], u);
    EXPECT_EQ(h.form.GETCHANNAME("#ghost"), -1);
    EXPECT_EQ(h.form.GETCHANNAME("#nobody"), -1);
    EXPECT_TRUE(h.form.net.servers[1].inuse);
    EXPECT_FALSE(h.form.net.servers[2].inuse);
}

TEST(Dispatch, AtMostOneHundredWordsAreTaken) {
    Harness h;
    h.adduser("alice", "AKAAA");
    std::vector<std::string> texts;
    h.form.bottalkobserver = [&](int, int32_t, bool, const std::string& text) {
        texts.push_back(text);
    };
    std::string line = "AKAAA P ABAAB";
    // Counting the token P as word 1, ABAAB is word 2 and each "wN" is word N, so splitting stops
    // at w100; with no colon, that last word taken becomes the text.
    for (int i = 3; i <= 120; ++i)
        line += " w" + std::to_string(i);
    h.feed(line);
    EXPECT_EQ(texts, std::vector<std::string>{"w100"});
}

} // namespace
