"""Pillow's side of the peer test: writes and reads PCX pictures.

  pillow_pcx.py quantize SRC.ppm OUT.pcx    256 colours of a picture
  pillow_pcx.py full SEED OUT.pcx           every index of a random 256-colour palette
  pillow_pcx.py decode IN.pcx OUT.ppm       the picture as RGB
"""
import random
import sys

from PIL import Image


def main(command, source, target):
    if command == "quantize":
        Image.open(source).convert("RGB").quantize(256).save(target, "PCX")
    elif command == "full":
        rng = random.Random(int(source))
        picture = Image.frombytes("P", (320, 200), bytes(rng.randrange(256) for _ in range(64000)))
        picture.putpalette([rng.randrange(256) for _ in range(768)])
        picture.save(target, "PCX")
    elif command == "decode":
        Image.open(source).convert("RGB").save(target, "PPM")
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(*sys.argv[1:])
