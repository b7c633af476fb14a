#version 330 core
// A vertex shader that compiles, for the test of a program whose fragment
// shader does not.
layout(location = 0) in vec3 Position;

void main() {
  gl_Position = vec4(Position, 1.0);
}
