#include "search/SearchDriver.h"

int main() { velta::RunSearch(); }
