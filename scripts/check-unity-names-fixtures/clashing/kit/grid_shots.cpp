// A file of a program made by vx_unity_program: its registration's name meets list_shots.cpp's.
const bool registered = true;
