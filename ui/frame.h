// The per-frame UI root, called by the main loop between the library's new-frame and render.
#pragma once

void drawFrame();
