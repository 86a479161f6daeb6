// The program-facing heap, program end and file calls, on the current machine's DOS layer.
#include "platform/api.h"
#include "platform/dos.h"
#include "platform/machine.h"

using platform::CurrentMachine;

// Null when the request exceeds the room left below the heap limit; the block stays owned by the
// machine's DOS state, not the caller.
void* HeapAlloc(std::size_t size) { return platform::DosHeapAlloc(CurrentMachine(), size); }

void HaltProgram(int code) { platform::EndProgram(code); }

// file and line are the defaults filled in where RuntimeErrorExit was called, so the message names
// the caller's location.
void RuntimeErrorExit(int code, const char* file, int line) { platform::RuntimeError(CurrentMachine(), code, file, line); }

std::string_view ProgramPath() { return CurrentMachine().dos.programPath; }

// Replaces any record file already open and sets the record position back to 0.
void OpenRecordFile(std::string_view path, std::uint16_t recordSize) {
  platform::DosOpenRecordFile(CurrentMachine(), path, recordSize);
}
std::int64_t RecordFileSize() { return platform::DosRecordFileSize(CurrentMachine()); }
// Only stores the position; a bad one fails at the next read.
void SeekRecord(std::int64_t record) { platform::DosSeekRecord(CurrentMachine(), record); }
void ReadRecord(void* buffer) { platform::DosReadRecord(CurrentMachine(), buffer); }
void CloseRecordFile() { platform::DosCloseRecordFile(CurrentMachine()); }

void CreateTextFile(std::string_view name) { platform::DosCreateTextFile(CurrentMachine(), name); }
void WriteTextLine(std::string_view text) { platform::DosWriteTextLine(CurrentMachine(), text); }
void CloseTextFile() { platform::DosCloseTextFile(CurrentMachine()); }
