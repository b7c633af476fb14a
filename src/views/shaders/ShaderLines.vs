#version 330 core
// Coloured lines: the box outline and the axes gizmo.
layout(location = 0) in vec3 Position;
layout(location = 1) in vec4 Color;
uniform mat4 ModelViewProjection;
out vec4 vColor;

void main() {
  vColor = Color;
  gl_Position = ModelViewProjection * vec4(Position, 1.0);
}
