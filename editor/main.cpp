// misedit: the mission editor for "MISSION.MLX".
#include "editor/command_line.h"

int main(int argc, char** argv) { return editor::EditorMain(argc, argv); }
