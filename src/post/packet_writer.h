#pragma once
// Writes reports as FidoNet messages (echomail or netmail) into one new
// type-2 mail packet per posting pass, in the directory named by `areapath`.
// The text of a report is the one its writer produced in this run
// (ReportsState::writtenReports); the file is never read back.
#include <cstdint>
#include <string>
#include <string_view>

namespace qorva {

struct PostRun;
struct PacketHeader;
struct PostingPass;

// Posts one report into the section's packet. `enabled` false: nothing
// happens and 1 is returned. `joinNext` keeps the message open so that the
// next report continues it; `isLast` ends the pass and puts the packet in
// place under a new name. Returns 0 when the pass ends without a packet:
// on a failure (the posting state's pass.failure says why; the packet of
// the pass is dropped) or when the pass held no message. Else a positive
// number: the bytes of the packet so far, or 1 when the report was not
// written in this run and was passed over.
int32_t PostReportFile(PostRun& ctx, const std::string& reportPath, bool enabled, bool joinNext,
                       bool isLast);

// Fills the packet header, the kludge text and the name block of the pass
// from the section's settings.
void BuildMessageHeader(PostRun& ctx);

// Adds text to the open message part and counts it against the size limit.
void AppendToMessage(PostingPass& pass, std::string_view text);

// "DD Mon YY  HH:MM:SS" of now plus `counter` seconds; increments counter.
std::string FtsDateText(PostRun& ctx, uint32_t& counter);

// Eight lower-case hexadecimal digits from the clock and the section's
// message counter: the first name tried for a new packet.
std::string NewMessageSerial(PostRun& ctx);

// The TZUTC kludge's offset (FTS-4008): "hhmm", with "-" in front west of
// Greenwich and no sign east of it.
std::string UtcOffsetText(int minutes);

// Now in UTC as the Via line of FTS-4009 has it: "YYYYMMDD.HHMMSS.UTC".
std::string UtcStampText(PostRun& ctx);

// The 58 bytes of a packet header as they stand on disk.
std::string PacketHeaderBytes(const PacketHeader& header);

}  // namespace qorva
