/*
 * Tests the G-line table and the lines announcing G-lines to the hub, on the PictureTest fixture
 * with its form, harness h and clock. ADDGLINE stores or refreshes an entry in the fixed table
 * form.oper.glines and logs it, but sends nothing; SENDGLINE and SENDUNGLINE queue lines that
 * SENDFLUSH hands on for take to read. The expected lines pin the format for each hub type, the
 * GMT expiry text, and the per-mask stamps kept in glinestamps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/casename.h"
#include "support/picturetest.h"

using namespace tessel;
using namespace tesseltest;

namespace {

class Glines : public PictureTest {
protected:
    // log keeps the messages logged under the mask it is given; now holds the clock at
    // construction so expiries can be written relative to it.
    logcapture log{form, 0x400};
    int32_t now = form.clock.now;

    // Counts occupied entries, to show that a refresh reuses an entry instead of adding one.
    int usedcount() const {
        int n = 0;
        for (const tgline& g : form.oper.glines)
            n += g.used ? 1 : 0;
        return n;
    }
};

TEST_F(Glines, AddTakesTheLowestFreeEntryAndLogs) {
    form.oper.glines[0].used = true;
    form.oper.glines[0].mask = "*@first";
    form.oper.glines[2].used = true;
    form.oper.glines[2].mask = "*@third";

    // Slots 0 and 2 are taken, so the entry lands in slot 1; the log shows the duration 3600,
    // expires minus now, not the absolute expiry.
    form.ADDGLINE("*@bad.host", now + 3600, "spam", "alice");
    const tgline& g = form.oper.glines[1];
    EXPECT_TRUE(g.used);
    EXPECT_EQ(g.mask, "*@bad.host");
    EXPECT_EQ(g.expires, now + 3600);
    EXPECT_EQ(g.reason, "spam");
    EXPECT_EQ(g.setter, "alice");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Added G-line: *@bad.host 3600 spam"});
    EXPECT_TRUE(h.take().empty()); // storing sends nothing
}

TEST_F(Glines, SameMaskInAnotherCaseRefreshesTheNewestEntry) {
    for (int i : {3, 7}) {
        form.oper.glines[i].used = true;
        form.oper.glines[i].mask = "*@Bad.Host";
        form.oper.glines[i].expires = now + 5;
    }
    // Masks compare without case: index 7 is refreshed and takes the new spelling, while index 3
    // keeps its expiry.
    form.ADDGLINE("*@BAD.host", now + 7200, "new reason", "-scanner-");
    EXPECT_EQ(usedcount(), 2);
    EXPECT_EQ(form.oper.glines[3].expires, now + 5);
    const tgline& g = form.oper.glines[7];
    EXPECT_EQ(g.mask, "*@BAD.host");
    EXPECT_EQ(g.expires, now + 7200);
    EXPECT_EQ(g.reason, "new reason");
    EXPECT_EQ(g.setter, "-scanner-");
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"Reset expiration on G-line: *@BAD.host 7200 new reason"});
}

TEST_F(Glines, FullTableStoresAndLogsNothing) {
    for (tgline& g : form.oper.glines) {
        g.used = true;
        g.mask = "*@other";
    }
    // With every entry used and none matching, the G-line is dropped and nothing is logged.
    form.ADDGLINE("*@bad.host", now + 60, "spam", "alice");
    for (const tgline& g : form.oper.glines)
        EXPECT_EQ(g.mask, "*@other");
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(Glines, SentLineNamesTheExpiryInGmt) {
    // Local time one hour ahead of UTC must not shift the GMT text.
    form.clock.zoneoffset = 3600;
    // now is 1796870000, the stamp shown in the lastmod forms, so the expiry is 1796870000 + 3600
    // = 1796873600, printed as GMT whatever zoneoffset says.
    form.SENDGLINE("*@bad.host", 3600, "spam and abuse");
    form.SENDFLUSH();
    EXPECT_EQ(h.take(), std::vector<std::string>{
                            "AB GL * +*@bad.host 3600 :Banned *@bad.host Until Thu Dec 10 "
                            "03:33:20 2026 GMT [1796873600]: spam and abuse"});

    form.clock.zoneoffset = 0;
    // 1796870000 + 2147483647 = 3944353647, beyond the largest signed 32-bit value, and the text
    // still carries the full sum.
    form.SENDGLINE("*@x", 2147483647, "forever"); // no overflow past the 32-bit clock
    form.SENDFLUSH();
    const std::vector<std::string> lines = h.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" GMT [3944353647]: forever"), std::string::npos) << lines[0];
}

struct GlineFormCase {
    const char* name;
    thubtype hub;
    std::vector<std::string> sent;
};

void PrintTo(const GlineFormCase& c, std::ostream* os) {
    *os << c.name;
}

// What a G-line set, then lifted 10 s later, and the lifting of one the
// services never held look like on the wire for each family of hub.
const GlineFormCase kGlineForms[] = {
    {"Ircu",
     thubtype::ircu,
     {"AB GL * +*@bad.host 3600 :Banned *@bad.host Until Thu Dec 10 03:33:20 2026 GMT "
      "[1796873600]: spam",
      "AB GL * -bad.HOST", "AB GL * -x@nobody"}},
    {"IrcuLastmod",
     thubtype::irculastmod,
     {"AB GL * +*@bad.host 3600 1796870000 :Banned *@bad.host Until Thu Dec 10 03:33:20 2026 "
      "GMT [1796873600]: spam",
      "AB GL * -bad.HOST 3590 1796870010 :Banned *@bad.host Until Thu Dec 10 03:33:20 2026 GMT "
      "[1796873600]: spam",
      "AB GL * -x@nobody 1796870010"}},
    {"Nefarious",
     thubtype::nefarious,
     {"AB GL * +*@bad.host 3600 1796870000 :Banned *@bad.host Until Thu Dec 10 03:33:20 2026 "
      "GMT [1796873600]: spam",
      "AB GL * -bad.HOST 3590 1796870010 :Banned *@bad.host Until Thu Dec 10 03:33:20 2026 GMT "
      "[1796873600]: spam",
      "AB GL * -x@nobody 1796870010"}},
};

class GlineForms : public Glines, public testing::WithParamInterface<GlineFormCase> {};

TEST_P(GlineForms, FollowTheHubType) {
    form.cfg.hubtype = GetParam().hub;
    form.clock.zoneoffset = 0;
    form.SENDGLINE("*@bad.host", 3600, "spam");
    form.ADDGLINE("*@bad.host", now + 3600, "spam", "alice");
    form.clock.now = now + 10;
    // "bad.HOST" finds the stored "*@bad.host", so the lastmod forms send 3600 - 10 = 3590
    // remaining seconds, the stamp now + 10 and the stored reason; "x@nobody" is not held and gets
    // only the stamp, and plain ircu sends just "-" and the mask.
    form.SENDUNGLINE("bad.HOST"); // the hub completes a bare host with "*@"
    form.SENDUNGLINE("x@nobody");
    form.SENDFLUSH();
    EXPECT_EQ(h.take(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Hubs, GlineForms, testing::ValuesIn(kGlineForms), tesseltest::casename);

// The hub drops a change whose stamp is not newer than the last it saw for
// that G-line, so changes to one mask within a second get rising stamps.
TEST_F(Glines, StampsRiseForOneMaskWithinASecond) {
    form.cfg.hubtype = thubtype::irculastmod;
    // The stamp is the word before the reason, or the last word without one.
    const auto stampof = [&](const std::string& line) {
        const std::string head = line.substr(0, line.find(" :"));
        return std::stol(head.substr(head.rfind(' ') + 1)) - now;
    };
    std::vector<long> stamps;
    const auto sendandread = [&](const std::function<void()>& send) {
        send();
        form.SENDFLUSH();
        for (const std::string& line : h.take())
            stamps.push_back(stampof(line));
    };
    // Trace: *@bad.host at now gets 0; its lifting in the same second must rise, so 1; other.host
    // has its own stamp, 0; at now + 1, BAD.HOST is the same mask with last stamp 1, so 2; at now
    // + 5 the clock already exceeds 2, so 5.
    sendandread([&] { form.SENDGLINE("*@bad.host", 60, "spam"); });
    sendandread([&] { form.SENDUNGLINE("bad.host"); });
    sendandread([&] { form.SENDGLINE("*@other.host", 60, "spam"); });
    form.clock.now = now + 1;
    sendandread([&] { form.SENDGLINE("*@BAD.HOST", 60, "spam"); });
    form.clock.now = now + 5;
    sendandread([&] { form.SENDUNGLINE("*@bad.host"); });
    // At now + 5 only bad.host's stamp 5 is not in the past; other.host's 0 has been dropped,
    // leaving one entry.
    EXPECT_EQ(stamps, (std::vector<long>{0, 1, 0, 2, 5}));
    // Stamps in the past are forgotten.
    EXPECT_EQ(form.oper.glinestamps.size(), 1u);
}

} // namespace
