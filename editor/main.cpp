// misedit: the mission editor for "MISSION.MLX".
#include "editor/startup.h"

int main() { return editor::RunEditor(); }
