// The smallest program that loads a picture with SDL2_image: one of the programs that the
// whole-process counts compare with.
//
//   sdl_image_load PICTURE
#include <SDL_image.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sdl_image_load PICTURE\n");
    return 2;
  }
  SDL_Surface* Picture = IMG_Load(argv[1]);
  if (Picture == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  SDL_FreeSurface(Picture);
  return 0;
}
