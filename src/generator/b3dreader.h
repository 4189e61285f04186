#pragma once
// Reading B3D object text back (for the viewer).
