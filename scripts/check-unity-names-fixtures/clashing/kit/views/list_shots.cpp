// In a folder below the program's pattern, which finds it all the same.
const bool registered = false;
