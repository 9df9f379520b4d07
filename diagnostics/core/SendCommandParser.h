// The reader of the send-command line: comma-separated hexadecimal bytes,
// read as four-byte controller commands below model code 140 and as one raw
// block of up to 255 bytes from 140 on.
//
// Thread: any (no shared state).
#pragma once

#include <QString>

namespace vxdiag
{

// Controller model codes from which a line is one raw byte block.
inline constexpr unsigned char kFirstRawBlockModel = 140;
inline constexpr int kCommandTableSize = 50;
inline constexpr int kRawBlockMaximum = 255;

struct CControllerCommandTable
{
    // Command i holds the fields 4i to 4i+3 of the line.
    unsigned char commands[kCommandTableSize][4] = {};
    unsigned char rawBytes[kRawBlockMaximum + 1] = {};
};

// Parses `line` (replaced by its simplified form) into `table`: the number
// of commands (model below 140) or of bytes (140 and above), 0 for an empty
// line, -1 for a syntax error. A line of more fields than the command table
// holds is a syntax error.
int parseCmd(QString& line, unsigned char model, CControllerCommandTable& table);

} // namespace vxdiag
