#!/usr/bin/python3
"""The peer of bench_tiff: GDAL making the 16-bit GeoTIFF in one of the layouts (strips of 16 rows, deflate
or PackBits; tiles of 256 x 256, deflate with horizontal differencing or uncompressed), or reading every row
of it one by one. Reading prints the processor seconds GDAL's reads took.

    tiff_gdal.py make PATH SIZE striped-deflate|striped-packbits|tiled-deflate-predictor|tiled-none
    tiff_gdal.py read PATH
"""
import sys
import time

import numpy
from osgeo import gdal, osr

gdal.UseExceptions()


def make(path, size, layout):
    options = {
        'striped-deflate': ['COMPRESS=DEFLATE', 'BLOCKYSIZE=16'],
        'striped-packbits': ['COMPRESS=PACKBITS', 'BLOCKYSIZE=16'],
        'tiled-deflate-predictor': ['COMPRESS=DEFLATE', 'PREDICTOR=2', 'TILED=YES', 'BLOCKXSIZE=256', 'BLOCKYSIZE=256'],
        'tiled-none': ['TILED=YES', 'BLOCKXSIZE=256', 'BLOCKYSIZE=256'],
    }[layout]
    ds = gdal.GetDriverByName('GTiff').Create(path, size, size, 1, gdal.GDT_UInt16, options)
    ds.SetGeoTransform([400000, 1, 0, 4600000, 0, -1])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(25831)
    ds.SetProjection(srs.ExportToWkt())
    band = ds.GetRasterBand(1)
    c = numpy.arange(size, dtype=numpy.uint32).reshape(1, -1)
    for y in range(0, size, 256):
        n = min(256, size - y)
        r = numpy.arange(y, y + n, dtype=numpy.uint32).reshape(-1, 1)
        band.WriteArray(((r // 7 * 31 + c // 13 * 17 + (r * c) % 11) % 65536).astype(numpy.uint16), 0, y)
    ds = None


def read(path):
    start = time.process_time()
    ds = gdal.Open(path)
    band = ds.GetRasterBand(1)
    total = 0
    for y in range(ds.RasterYSize):
        total += len(band.ReadRaster(0, y, ds.RasterXSize, 1))
    ds = None
    print('%.6f' % (time.process_time() - start))


if sys.argv[1] == 'make':
    make(sys.argv[2], int(sys.argv[3]), sys.argv[4])
else:
    read(sys.argv[2])
