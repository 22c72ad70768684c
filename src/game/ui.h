// The screens around play and the GUI windows.
#pragma once

// One of the screens into screenTarget: refusal, title, reward or win.
void drawScreens();
// The GUI windows of the frame, after the simulation steps.
void buildGui();
