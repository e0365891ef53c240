#include "Unit1.h"

#include "RebuildCommand.h"
#include "Utf8.h"
#include "Win32MessageBox.h"

using namespace Zandorvik::Toolkit;

TForm1* Form1 = nullptr;

namespace {

TFont WindowFont()
{
    return TFont(L"MS Sans Serif", 11, DEFAULT_CHARSET);
}

// SimSun, named as the window was designed with it; with the ANSI set its
// Latin glyphs draw the controls' Latin text.
TFont SongTiFont()
{
    return TFont(L"\u5B8B\u4F53", 12, ANSI_CHARSET);
}

} // namespace

TForm1::TForm1()
    : TForm(L"TForm1", L"Zandorvik", 448, 82, WindowFont()),
      Edit1(*this, Edit1Id, {8, 8, 353, 20}),
      Button1(*this, Button1Id, {368, 6, 75, 25}, L"Browse"),
      Button2(*this, Button2Id, {8, 32, 435, 25}, L"ReBuild It!"),
      Label1(*this, Label1Id, 300, 64),
      OpenDialog1(*this, L"Support Files (*.imd, *.fmb)|*.imd;*.fmb")
{
    Edit1.SetFont(SongTiFont());
    Button2.SetFont(SongTiFont());
    Label1.SetFont(SongTiFont());

    OnCreate = [this](TComponent& Sender) { FormCreate(Sender); };
    Edit1.OnChange = [this](TComponent& Sender) { Edit1Change(Sender); };
    Button1.OnClick = [this](TComponent& Sender) { Button1Click(Sender); };
    Button2.OnClick = [this](TComponent& Sender) { Button2Click(Sender); };
}

void TForm1::FormCreate(TComponent&)
{
    Button2.SetEnabled(false);
    Label1.SetText(L"Made by Tolbrin Dec.2010");
}

void TForm1::Edit1Change(TComponent&)
{
    Button2.SetEnabled(!Edit1.Text().empty());
}

void TForm1::Button1Click(TComponent&)
{
    if (OpenDialog1.Execute())
        Edit1.SetText(OpenDialog1.FileName());
}

void TForm1::Button2Click(TComponent&)
{
    Zandorvik::TWin32MessageBox Box;
    Zandorvik::RebuildTable(Zandorvik::WideToUtf8(Edit1.Text()), Box);
}
