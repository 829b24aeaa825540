"""The shipped executables end to end: the machinery (the screen, the stand-in, the program, the pictures, the drive,
the waits, a user at the screen), the steps (steps/, a file each) and the runner that runs them per vendor side by
side. scripts/e2e-shipped is its entry point."""
