// The screens around play and the GUI windows.
#pragma once

// One of the screens into screenTarget: refusal, title, reward or win.
void drawScreens();

// The GUI windows of the frame, after the simulation steps.
void buildGui();

// The windows buildGui builds, each in its own file.
void drawDebugWindow();      // debug.cpp
void drawBuildWindow();      // hud.cpp: speed, figures, tower buttons
void drawSelectedWindow();   // selection.cpp
void drawOptionsWindow();    // screens.cpp
void drawTitleWindows();     // screens.cpp: story, content rating, characters
