// The program's application object: it owns the forms, runs the message loop
// with the dialog manager's keyboard handling (Tab follows the tab order), and
// shows what escapes an event handler in a box of its own, then carries on.
#pragma once

#include "Form.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zandorvik::Toolkit {

class TApplication {
public:
    // The text shown for an exception that escaped a handler.
    using TFailureText = std::function<std::wstring(const std::exception& Failure)>;

    TApplication() = default;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    ~TApplication();

    // Prepares the system's controls for the visual styles of the program's
    // manifest and COM for the shell's objects on this thread, and takes the
    // rule for the failure box's text.
    void Initialize(TFailureText FailureText);

    // Shown on the failure box's title bar.
    void SetTitle(const std::wstring& Title);
    const std::wstring& Title() const noexcept { return FTitle; }

    // Creates a form of class T, points Reference at it and runs its OnCreate.
    // The first form created is the main form.
    template <class T>
    void CreateForm(T*& Reference)
    {
        auto Form = std::make_unique<T>();
        Reference = Form.get();
        AddForm(std::move(Form));
    }

    TForm* MainForm() const noexcept { return FMain; }

    // Shows the main form and dispatches messages until Terminate.
    void Run();
    void Terminate();

    // Shows the failure with the application's title and a stop icon, owned
    // by the main form, which stays disabled until the box is dismissed; the
    // focus then goes back where it was.
    void HandleException(std::exception_ptr Failure) noexcept;
    // Shows Text in the box a failure is shown in.
    void ShowFailureBox(const std::wstring& Text) const;

private:
    void AddForm(std::unique_ptr<TForm> Form);
    bool IsFormMessage(MSG& Message) const;

    TFailureText FFailureText;
    std::wstring FTitle;
    bool FComInitialized = false;
    std::vector<std::unique_ptr<TForm>> FForms;
    TForm* FMain = nullptr;
};

extern TApplication Application;

} // namespace Zandorvik::Toolkit
