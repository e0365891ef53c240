// Everything the tests share, in one include: bytes and containers, .tbl
// reading, temporary folders, fixture files and trees deeper than a path,
// the recording message box, the file systems that forward to the system's
// or fail on purpose, the GoogleTest expectations; on Windows the Win32
// helpers, elsewhere the forked child.
// Programs without GoogleTest (the benchmark, the fuzzers) include the parts
// they use instead.
#pragma once

#include "Bytes.h"
#include "Containers.h"
#include "DeepTree.h"
#include "Expectations.h"
#include "FaultyFiles.h"
#include "Files.h"
#include "ForwardingFiles.h"
#include "RecordingBox.h"
#include "SupportError.h"
#include "TableFiles.h"
#include "TempDir.h"

#ifdef _WIN32
#include "Win32Support.h"
#else
#include "ForkedChild.h"
#endif
