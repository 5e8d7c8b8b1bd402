#pragma once
// The posting record, home directory + "QORVA.Pst": what the sections of a
// run that has not ended yet put into packets, so that a run after a stop
// (a kill, a signal, a fatal error) posts only what the stopped run had not
// posted. A run reads the same log again after a stop, makes the same
// reports and would post them a second time into the echo area.
//
// One line per posting: "P" (the packet is about to be put in place) or
// "D" (it is in place), the posting's key (see PostingKey), the device and
// inode of the packet's temporary file and the packet's name. The line is
// written, by a rename, just before the packet is put in place and again
// just after, so that a run stopped in between is told by the temporary
// file: when it is still there (the same file), the packet never reached
// the tosser. The record of a section goes when a run that posted it ends
// normally.
#include <cstdint>
#include <string>

namespace qorva {

struct PostRun;
struct FileStatus;

// The text that names one posting: the section, its period, the reports it
// posts and the logs it read (their names and files).
std::string PostingKey(const PostRun& ctx);

// The identity of a log as the key holds it: its path and file.
std::string LogPlaceText(const std::string& logPath);

// At program start, before temporary files are cleaned up: a posting the
// record holds as about to be placed is settled by its temporary file.
void RecoverPostingRecord(PostRun& ctx);

// Whether a stopped run posted `key` already (as the record held it when
// RecoverPostingRecord read it; what this run posts does not count).
bool AlreadyPosted(PostRun& ctx, const std::string& key);

// The packet of `key` (its temporary file `temporary`, as `status` tells
// it) is about to be put in place, or (`placed`) is in place as `packet`.
void NotePosting(PostRun& ctx, const std::string& key, const std::string& temporary, const FileStatus& status,
                 bool placed, const std::string& packet);

// The run ended normally: the records of the sections it posted go.
void ClearPostingRecord(PostRun& ctx);

}  // namespace qorva
