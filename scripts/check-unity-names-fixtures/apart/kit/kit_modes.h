/*
 * The Mode enum that reader.cpp includes and readerEntry takes.
 */
#pragma once
enum class Mode { Fast, Slow };
