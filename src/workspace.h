// workspace.h: the shape of the matrix workspace that the dialogue fills and the product
// step reads. Each matrix is fixed at 100 by 100; a cycle uses the top-left corner.
#pragma once

constexpr int capacity = 100;
using Matrix = double[capacity][capacity];
