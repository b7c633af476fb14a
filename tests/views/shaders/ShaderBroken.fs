#version 330 core
// Does not compile: the colour is never declared.
out vec4 FragColor;

void main() {
  FragColor = undeclaredColour;
}
