// Storing G-lines and announcing them to the network.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/tform1.h"
#include "p10/ircupper.h"
#include "registry/timetext.h"

namespace tessel {

namespace {

// Hubs from Undernet ircu u2.10.12.11 on, Nefarious among them, refuse a
// G-line line without its last-modified stamp ("461 ... GLINE :Not enough
// parameters"); older ones take the short forms.
bool stampedglines(thubtype hub) {
    return hub != thubtype::ircu;
}

// The hub's name for a G-line: its mask in upper case, with "*@" in front
// when it names no user, as the hub completes it.
std::string networkkey(const std::string& mask) {
    std::string key = ircupper(mask);
    if (key.find('@') == std::string::npos) key.insert(0, "*@");
    return key;
}

// The reason the network shows: the mask, the end in GMT and the stored reason.
std::string bannedtext(const TForm1& form, const std::string& mask, int64_t until,
                       const std::string& reason) {
    return "Banned " + mask + " Until " +
           shortdatetext(until - form.clock.zoneoffset, form.clock.zoneoffset) + " GMT [" +
           std::to_string(until) + "]: " + reason;
}

} // namespace

void TForm1::ADDGLINE(const std::string& mask, int32_t expires, const std::string& reason,
                      const std::string& setter) {
    const std::string key = ircupper(mask);
    int found = -1;
    for (int i = 0; i < kGlineCapacity; ++i)
        if (oper.glines[i].used && ircupper(oper.glines[i].mask) == key) found = i;

    const char* what = "Reset expiration on G-line: ";
    if (found < 0) {
        what = "Added G-line: ";
        for (int i = 0; i < kGlineCapacity && found < 0; ++i)
            if (!oper.glines[i].used) found = i;
        if (found < 0) return; // table full
    }
    tgline& g = oper.glines[found];
    g.used = true;
    g.setter = setter;
    g.mask = mask;
    g.expires = expires;
    g.reason = reason;
    LOGWRITE(kLogGlineAdded,
             what + mask + " " + std::to_string(int64_t{expires} - clock.now) + " " + reason);
}

// The hub takes a change to a G-line only when its stamp is newer than the
// last one it saw for that mask, so two changes within one second (a G-line
// set and lifted at once) must not share a stamp: the later one would be
// dropped in silence. Stamps are the clock, moved on by one where needed.
int32_t TForm1::glinestamp(const std::string& mask) {
    const int32_t now = clock.now;
    std::erase_if(oper.glinestamps, [now](const auto& e) { return e.second < now; });
    int32_t& last = oper.glinestamps[networkkey(mask)];
    last = std::max(now, last + 1);
    return last;
}

void TForm1::SENDGLINE(const std::string& mask, int32_t duration, const std::string& reason) {
    const int64_t until = int64_t{clock.now} + duration;
    std::string stamp;
    if (stampedglines(cfg.hubtype)) stamp = std::to_string(glinestamp(mask)) + " ";
    MESEND("GL * +" + mask + " " + std::to_string(duration) + " " + stamp + ":" +
           bannedtext(*this, mask, until, reason));
}

// With stamps, a G-line the services hold is deactivated the way the hub
// passes a deactivation on itself: its remaining time and the reason it was
// sent with, so only its state changes. One they do not hold (set by someone
// else, or already expired here) gets the form that changes nothing but the
// state, and that the hub passes on without creating a record.
void TForm1::SENDUNGLINE(const std::string& mask) {
    if (!stampedglines(cfg.hubtype)) {
        MESEND("GL * -" + mask);
        return;
    }
    const std::string key = networkkey(mask);
    const auto held = std::find_if(std::begin(oper.glines), std::end(oper.glines),
                                   [&](const tgline& g) {
                                       return g.used && g.expires > clock.now &&
                                              networkkey(g.mask) == key;
                                   });
    const std::string stamp = std::to_string(glinestamp(mask));
    if (held == std::end(oper.glines)) {
        MESEND("GL * -" + mask + " " + stamp);
        return;
    }
    MESEND("GL * -" + mask + " " + std::to_string(int64_t{held->expires} - clock.now) + " " +
           stamp + " :" + bannedtext(*this, held->mask, held->expires, held->reason));
}

} // namespace tessel
