#version 330 core
// A textured quad: the ray-cast image over the window, or a text label.
layout(location = 0) in vec2 Position;
layout(location = 1) in vec2 TexCoord;
uniform mat4 ModelViewProjection;
out vec2 vTexCoord;

void main() {
  vTexCoord = TexCoord;
  gl_Position = ModelViewProjection * vec4(Position, 0.0, 1.0);
}
