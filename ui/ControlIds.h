// IDs of the main window's controls, by which they are found from outside too.
#pragma once

enum TControlId : int { Edit1Id = 101, Button1Id = 102, Button2Id = 103, Label1Id = 104, ProgressBar1Id = 105 };
