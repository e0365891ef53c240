// The main window: the container path, Browse, the rebuild button and the
// credit line.
#pragma once

#include "Button.h"
#include "Edit.h"
#include "Form.h"
#include "Label.h"
#include "OpenDialog.h"
#include "XPManifest.h"

// Control ids, by which the window's controls are found from outside too.
enum : int { Edit1Id = 101, Button1Id = 102, Button2Id = 103, Label1Id = 104 };

class TForm1 : public Zandorvik::Toolkit::TForm {
public:
    TForm1();

    Zandorvik::Toolkit::TEdit Edit1;
    Zandorvik::Toolkit::TButton Button1;
    Zandorvik::Toolkit::TButton Button2;
    Zandorvik::Toolkit::TXPManifest XPManifest1;
    Zandorvik::Toolkit::TLabel Label1;
    Zandorvik::Toolkit::TOpenDialog OpenDialog1;

private:
    void FormCreate(Zandorvik::Toolkit::TComponent& Sender);
    void Edit1Change(Zandorvik::Toolkit::TComponent& Sender);
    void Button1Click(Zandorvik::Toolkit::TComponent& Sender);
    void Button2Click(Zandorvik::Toolkit::TComponent& Sender);
};

extern TForm1* Form1;
