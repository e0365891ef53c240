// Everything the tests share, in one include: bytes and containers, .tbl
// reading and zlib's own deflate, temporary folders, fixture files and trees
// deeper than a path, the recording message box, the GoogleTest
// expectations, and on Windows the Win32 helpers.
// Programs without GoogleTest (the benchmark, the fuzzers) include the parts
// they use instead.
#pragma once

#include "Bytes.h"
#include "Containers.h"
#include "DeepTree.h"
#include "DeflateStreams.h"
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
