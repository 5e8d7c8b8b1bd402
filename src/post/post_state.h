#pragma once
// State of the message posting subsystem: the packet writer's pass and the
// outcome of the section's posting, which the flag files read.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/safe_files.h"

namespace qorva {

// The 58-byte header of a type-2 mail packet, kept as numbers; the writer
// puts it on disk field by field, little-endian.
struct PacketHeader {
  uint16_t origNode = 0;
  uint16_t destNode = 0;
  uint16_t year = 0;
  uint16_t month = 0;          // 0 to 11
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t baud = 0;
  uint16_t packetType = 2;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint8_t productCodeLow = 0;
  uint8_t majorRevision = 0;
  std::string password;        // at most 8 bytes, padded with NUL on disk
  uint16_t origZone = 0;       // written at offsets 34 and 46
  uint16_t destZone = 0;       // written at offsets 36 and 48
  uint16_t auxNet = 0;
  uint16_t capabilitySwapped = 0x0100;
  uint8_t productCodeHigh = 0;
  uint8_t minorRevision = 34;
  uint16_t capability = 0x0001;
  uint16_t origPoint = 0;
  uint16_t destPoint = 0;
  uint16_t productData1 = 0;   // the attribute word
  uint16_t productData2 = 0;
};
inline constexpr std::size_t kPacketHeaderSize = 58;
inline constexpr std::size_t kPackedMessageHeaderSize = 14;

// The writer's state for one posting pass of one section. Every pass writes
// a new packet: it is built in a temporary file (".qorva-*", which no tosser
// picks up) in the packet directory and, once complete, renamed to a name
// that no other entry has, so a tosser only ever sees whole packets and a
// packet that is out of this program's hands is never touched again.
struct PostingPass {
  bool open = false;           // a packet is open in this pass
  TemporaryFile packet;        // where the pass writes
  std::string packetPath;      // the name the packet got, once in place
  uint32_t nameSerial = 0;     // the serial of the first name tried for it
  bool headerBuilt = false;
  int64_t packetLength = 0;    // bytes in the temporary file so far
  int messages = 0;            // message parts written into the packet
  PacketHeader header;
  std::string kludgeText;      // kludge lines that start every message
  std::size_t serialPosition = 0;  // 0-based position of the MSGID serial in kludgeText
  std::string nameBlock;       // NUL to NUL from NUL subject NUL
  std::string buffer;          // the message part being assembled; empty: none open
  int64_t messageSize = 0;     // bytes counted against the limit for the open part
  int partNumber = 0;          // part within the current run of parts; 0 before the first
  int64_t limit = 0;           // message size limit in bytes
  std::string failure;         // why the pass failed; empty when it did not
};

struct PostState {
  PostingPass pass;
  // Whether the last posting of a section put its messages into a packet
  // (the list held a report, every one was written, the packet held a
  // message). Flag files are raised only then.
  bool posted = false;
  // Whether the last posting of a section failed (the packet could not be
  // made, written or put in place). The section's reports and log are then
  // kept as they are, so that the period is not lost.
  bool failed = false;
  // The key of the section's posting in the posting record
  // (post/posting_record.h), and the sections that posted in this run.
  std::string recordKey;
  std::vector<int> sectionsPosted;
  // The postings a stopped run put into packets, as the record held them
  // when this run began.
  std::vector<std::string> postedBefore;
  // The MSGID serial counter of the run (post/message_serials.h).
  bool serialsLoaded = false;
  bool serialsUnsaved = false;
  uint32_t nextSerial = 0;
};

}  // namespace qorva
