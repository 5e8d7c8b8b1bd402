#pragma once
// Writes report text files as FidoNet messages (echomail or netmail) into one
// type-2 mail packet per posting pass, in the directory named by `areapath`.
#include <cstdint>
#include <string>
#include <string_view>

namespace qorva {

struct RunContext;
struct PacketHeader;
struct PostingPass;

// Posts one report file into the section's packet. `enabled` false: nothing
// happens and 1 is returned. `joinNext` keeps the message open so that the
// next report continues it; `isLast` ends the pass and puts the packet in
// place. Returns 0 on failure (the packet of the pass is then dropped and an
// existing packet that was being continued is left as it was), else a
// positive number: the bytes of the packet so far, or 1 when the report file
// was missing and was passed over.
int32_t PostReportFile(RunContext& ctx, const std::string& reportPath, bool enabled, bool joinNext,
                       bool isLast);

// Fills the packet header, the kludge text and the name block of the pass
// from the section's settings.
void BuildMessageHeader(RunContext& ctx);

// Adds text to the open message part and counts it against the size limit.
void AppendToMessage(PostingPass& pass, std::string_view text);

// "DD Mon YY  HH:MM:SS" of now plus `counter` seconds; increments counter.
std::string FtsDateText(RunContext& ctx, uint32_t& counter);

// Eight lower-case hexadecimal digits from the clock and the section's
// message counter: MSGID serials and packet names.
std::string NewMessageSerial(RunContext& ctx);

// The 58 bytes of a packet header as they stand on disk.
std::string PacketHeaderBytes(const PacketHeader& header);

}  // namespace qorva
