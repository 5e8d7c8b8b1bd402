/*
 * Turns a parsed event into one short string, so a test can compare a whole event with a table
 * entry in a single check. Describe picks the wording by the event's kind and leaves addresses to
 * AddressText, while Clock does the same for times. A field that a branch does not print plays no
 * part in the comparison.
 */
#pragma once
// Events in a few words, for tests that feed lines to a parser and compare
// the events that come out with a table.
#include <string>

#include "core/calendar.h"
#include "core/text.h"
#include "logs/log_events.h"
#include "logs/records.h"

namespace qorva::test {

// Point 0 is the node itself and is left off: 2:5020/118, but 2:5020/9999.1 for a point.
inline std::string AddressText(const FtnAddress& a) {
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  return a.point == 0 ? text : text + "." + std::to_string(a.point);
}

// An event in a few words: what it is and the figures it carries.
inline std::string Describe(const LogEvent& e) {
  // Tested before the kind, so an event that leads with an address is described by that address
  // alone, whatever its kind says.
  if (e.addressLead) {
    if (!e.addressOk) return "addr ?";
    return "addr " + AddressText(e.address) + (e.hasMailer ? " using " + e.mailer : "");
  }
  switch (e.kind) {
    case EventKind::kCall:
      // The connected mark depends on callResult: without a result, callConnected does not show in
      // the text.
      return "call " + (e.hasAddress ? AddressText(e.address) : "?") +
             (e.callResult ? " result " + std::to_string(e.online) + (e.callConnected ? " connected" : "") : "");
    case EventKind::kRing:
      return "ring";
    case EventKind::kIncomingConnect:
    case EventKind::kOutgoingConnect:
      return std::string(e.kind == EventKind::kIncomingConnect ? "incoming" : "outgoing") +
             (e.speed == kSpeedBinkp ? " binkp" : " " + std::to_string(e.speed));
    case EventKind::kSummary:
      return "summary " + (e.hasAddress ? AddressText(e.address) : "?") + " in " + std::to_string(e.received) +
             " out " + std::to_string(e.sent);
    case EventKind::kHandshakeFailure:
      return "failure: " + e.failureText;
    case EventKind::kHandshake:
      // Flags are compared as a whole, not bit by bit. A negative protocol is what selects the
      // binkp text; with kBinkp and protocol 0 or more the result is "? handshake" and the number.
      if (e.flags == kBinkp && e.protocol < 0) return "binkp handshake";
      return std::string(e.flags == kEmsi ? "emsi" : "?") + " handshake " + std::to_string(e.protocol);
    case EventKind::kPasswordMismatch:
      return "password mismatch";
    case EventKind::kProtected:
      return "protected";
    case EventKind::kExternalRun:
      return e.request ? "run request" : "run";
    case EventKind::kExternalReturned:
      return "returned";
    case EventKind::kModem:
      return std::string(e.modem == ModemAnswer::kBusy      ? "modem busy: "
                         : e.modem == ModemAnswer::kConnect ? "modem connect: "
                                                            : "modem: ") +
             e.failureText;
    case EventKind::kUnlisted:
      return "unlisted";
    case EventKind::kHumanCaller:
      return "human caller";
    case EventKind::kDetected:
      return "detected";
    case EventKind::kNone:
      return "line";
    case EventKind::kSysop:
      return "sysop " + e.sysop;
    case EventKind::kStarted:
      return "end";
    case EventKind::kFile: {
      // A cancelled file or a request returns here without size, bytes or rate, so a table entry
      // for one must not list them.
      if (e.outcome == FileOutcome::kCancelled) return "cancelled " + e.shownName + ": " + e.failureText;
      if (e.outcome == FileOutcome::kRequest) return "request " + e.nameAsRead;
      std::string text = std::string(e.inbound ? "in " : "out ") + e.shownName + " " + std::to_string(e.size) + " " +
                         std::to_string(e.bytes) + " " + std::to_string(e.rate) + "cps";
      if (e.done) text += " " + std::to_string(e.seconds) + "s";
      // The name as read is added only when it is longer than the shown one; a different name of
      // equal length is not printed.
      if (e.nameAsRead.size() > e.shownName.size()) text += " as " + e.nameAsRead;
      return text;
    }
    case EventKind::kLateFile:
      return "late " + std::string(e.inbound ? "in " : "out ") + e.shownName + " " + AddressText(e.address);
    default:
      return "?";
  }
}

// Gives the time of day only: two moments exactly a day apart produce the same text.
inline std::string Clock(int32_t t) {
  const CalendarRecord r = SecondsToDate(t);
  return IntToText(r.hour, 2) + ":" + IntToText(r.minute, 2) + ":" + IntToText(r.second, 2);
}

}  // namespace qorva::test
