// Auxiliary screens and features: the help screen.
#pragma once

// Draws the help screen from row 1 (the screen only; no key is awaited).
void help_screen();
