/*
 * Writes the program's standard output and error. StartOutput must run first: it finds out, for
 * each, whether it is a console, written as UTF-16 through the console API, or a file or pipe,
 * written as UTF-8 through the C library. A failed console write or a missing handle marks that
 * output Failed, and later text to it is dropped; a closed pipe sets Gone. FinishOutput flushes
 * both and reports whether all got through, and HoldOwnConsole keeps a console that only this
 * process uses open until a key is pressed.
 */
#include "Console.h"

#include "Utf8.h"

#include <cerrno>
#include <cstdio>

#include <windows.h>

namespace Zandorvik {

namespace {

// Failed is set by StartOutput or a failed console write, and only StartOutput clears it.
struct TOutputState {
    HANDLE Handle = nullptr;
    bool Console = false;
    bool Failed = false;
};

// Index 0 is standard output and index 1 is standard error, as StateOf maps them.
TOutputState States[2];
bool Gone = false;

TOutputState& StateOf(TOutput Output)
{
    return States[Output == TOutput::Standard ? 0 : 1];
}

std::FILE* StreamOf(TOutput Output)
{
    return Output == TOutput::Standard ? stdout : stderr;
}

// A console shows the text as UTF-16; a console's line break is LF alone.
void WriteToConsole(TOutputState& State, const std::string& Text)
{
    const std::wstring Wide = Utf8ToWide(Text);
    const wchar_t* At = Wide.data();
    std::size_t Left = Wide.size();
    while (Left > 0) {
        DWORD Written = 0;
        // The text goes out in parts of at most 16384 units.
        const DWORD Part = static_cast<DWORD>(Left < 16384 ? Left : 16384);
        // A write that reports zero units is taken as a failure, since otherwise the loop would
        // never end.
        if (!WriteConsoleW(State.Handle, At, Part, &Written, nullptr) || Written == 0) {
            State.Failed = true;
            return;
        }
        // A partial write resumes from the first unit not yet written.
        At += Written;
        Left -= Written;
    }
}

} // namespace

void StartOutput()
{
    for (TOutput Output : {TOutput::Standard, TOutput::Error}) {
        TOutputState& State = StateOf(Output);
        State.Handle = GetStdHandle(Output == TOutput::Standard ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        DWORD Mode = 0;
        // GetConsoleMode succeeds only on a console handle, so a file or pipe counts as not a
        // console.
        State.Console = State.Handle && State.Handle != INVALID_HANDLE_VALUE && GetConsoleMode(State.Handle, &Mode);
        // No handle at all: nothing written can get through.
        State.Failed = !State.Handle || State.Handle == INVALID_HANDLE_VALUE;
    }
}

void WriteOutput(TOutput Output, const std::string& Text)
{
    TOutputState& State = StateOf(Output);
    if (State.Failed)
        return;
    if (State.Console) {
        WriteToConsole(State, Text);
        return;
    }
    // Redirected output stays UTF-8, with the CR LF line breaks of text mode.
    std::FILE* Stream = StreamOf(Output);
    // The result of fwrite is not checked here; a stream error shows up through ferror in
    // FinishOutput.
    std::fwrite(Text.data(), 1, Text.size(), Stream);
    // The C library tells a pipe closed at its other end so.
    if (std::fflush(Stream) != 0 && errno == EPIPE)
        Gone = true;
}

bool OutputGone()
{
    return Gone;
}

bool OutputIsTerminal(TOutput Output)
{
    return StateOf(Output).Console;
}

bool FinishOutput()
{
    bool Written = true;
    for (TOutput Output : {TOutput::Standard, TOutput::Error}) {
        std::FILE* Stream = StreamOf(Output);
        const bool Flushed = std::fflush(Stream) == 0 && !std::ferror(Stream);
        // Either output failing or not flushing makes the whole result false.
        Written = Written && Flushed && !StateOf(Output).Failed;
    }
    return Written;
}

void HoldOwnConsole()
{
    DWORD Processes[2];
    // A count other than one means another process shares the console, which stays open after this
    // one exits.
    if (GetConsoleProcessList(Processes, 2) != 1)
        return;
    const HANDLE Input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD Mode = 0;
    // Input that is not a console cannot be waited on for a key.
    if (!Input || Input == INVALID_HANDLE_VALUE || !GetConsoleMode(Input, &Mode))
        return;
    WriteOutput(TOutput::Error, "Press any key to close this window.\n");
    // Discards keys pressed earlier so that an old keystroke does not close the window at once.
    FlushConsoleInputBuffer(Input);
    for (;;) {
        INPUT_RECORD Record;
        DWORD Read = 0;
        if (!ReadConsoleInputW(Input, &Record, 1, &Read) || Read == 0)
            return;
        // Key releases and other events such as mouse moves are skipped.
        if (Record.EventType == KEY_EVENT && Record.Event.KeyEvent.bKeyDown)
            return;
    }
}

} // namespace Zandorvik
