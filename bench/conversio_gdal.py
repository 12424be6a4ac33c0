#!/usr/bin/python3
"""The peer of bench_conversio_imatges: GDAL translating the same byte raster with the same palette to an
RGBA PNG or an RGB JPEG of quality 75, in process, through a VRT over the raw rows. Prints the processor
seconds of the translation alone (opening the Python bindings is left out).

    conversio_gdal.py png|jpeg RAW OUT COLUMNS ROWS
"""
import sys
import time

from osgeo import gdal

gdal.UseExceptions()


def main():
    kind, raw, out, columns, rows = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    entries = "".join('<Entry c1="%d" c2="%d" c3="%d" c4="255"/>' % ((i * 7) % 256, (i * 13) % 256, (255 - i))
                      for i in range(256))
    vrt = ('<VRTDataset rasterXSize="%d" rasterYSize="%d"><VRTRasterBand dataType="Byte" band="1" '
           'subClass="VRTRawRasterBand"><SourceFilename relativeToVRT="0">%s</SourceFilename>'
           '<ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>%d</LineOffset>'
           '<ColorInterp>Palette</ColorInterp><ColorTable>%s</ColorTable></VRTRasterBand></VRTDataset>'
           % (columns, rows, raw, columns, entries))
    src = gdal.Open(vrt)
    start = time.process_time()
    if kind == "png":
        gdal.Translate(out, src, format="PNG", rgbExpand="rgba")
    else:
        gdal.Translate(out, src, format="JPEG", rgbExpand="rgb", creationOptions=["QUALITY=75"])
    print(time.process_time() - start)


if __name__ == "__main__":
    main()
