#version 330 core
// Writes where the ray through this pixel leaves the box, in texture
// coordinates; alpha 1 marks a pixel the box covers.
in vec3 vTexCoord;
out vec4 FragColor;

void main() {
  FragColor = vec4(vTexCoord, 1.0);
}
