// What the Windows tests of the file layer and of whole rebuilds share: a
// folder that is also the current directory, another program's hold on a
// file, the messages that carry the system's own text, and a small container.
#pragma once

#ifndef _WIN32
#error "Win32Fixture.h is for the Windows build only"
#endif

#include "Bytes.h"
#include "TempDir.h"
#include "Win32Support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace ZandorvikTest {

// A temporary folder that is also the current directory, so that cases can
// name files relative to it as a user may.
class TWin32Fixture : public ::testing::Test {
protected:
    void SetUp() override;
    // Before the folder goes: Windows keeps a current directory from removal.
    void TearDown() override;

    std::string InDir(const std::string& Relative) const;

private:
    TTempDir FDir;
    std::wstring FSavedDirectory;
};

// Another opener of a file, as another program would hold it.
class TOtherOpener : public Zandorvik::TOwnedHandle {
public:
    TOtherOpener(const std::string& Path, DWORD Access, DWORD Share);
};

// The messages of a failed open or create of the file at AbsolutePath: the
// system's text for Error, its trailing periods, spaces and line breaks gone.
std::string OpenMessage(const std::string& AbsolutePath, DWORD Error);
std::string CreateMessage(const std::string& AbsolutePath, DWORD Error);

// A container of two entries, the packed table its walk gives, and its first
// entry alone.
TBytes TwoEntryContainer(const std::string& Magic, int HeaderLength);
TBytes TwoEntryPacked(int HeaderLength);
TBytes FirstEntry(int HeaderLength);

} // namespace ZandorvikTest
