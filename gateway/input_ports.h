// Guarded access to input-port signals and per-port settings. A bad access
// never reaches memory: it shows a modal "Fatal Error" dialog, marks the
// host's portAccessError and yields no signal.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

void* getInputPortSignalChecked(BlockRecord* block, std::int32_t port);
void** getInputPortSignalPtrsChecked(BlockRecord* block, std::int32_t port);
void setInputPortDirectFeedThroughChecked(BlockRecord* block, std::int32_t port, std::int32_t value);
void setInputPortReusable(BlockRecord* block, std::int32_t port, std::int32_t flag);
void setOutputPortReusable(BlockRecord* block, std::int32_t port, std::int32_t flag);
void issueBlockWarning(BlockRecord* block, const char* message);
int showFatalErrorDialog(BlockRecord* block, const char* message);
