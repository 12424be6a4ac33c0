#!/usr/bin/python3
"""The peer of bench_raster: GDAL writing or reading the same cells as a GeoTIFF (uncompressed, or PackBits
for the packed rows). Prints the processor seconds that the GDAL work took (building the cells is left out).

    raster_gdal.py write|read PATH CODE COLUMNS ROWS
"""
import sys
import time

import numpy
from osgeo import gdal

gdal.UseExceptions()

TYPES = {0: (gdal.GDT_Byte, numpy.uint8), 1: (gdal.GDT_Byte, numpy.uint8), 2: (gdal.GDT_Int16, numpy.int16),
         3: (gdal.GDT_Int32, numpy.int32), 4: (gdal.GDT_Float32, numpy.float32), 5: (gdal.GDT_UInt16, numpy.uint16),
         8: (gdal.GDT_Float64, numpy.float64)}
PERIOD = 350


def cells(code, columns):
    """The bench's cells: v(r, c) = (r // 7 + c // 13) % 50, scaled by type, for one period of rows."""
    r = numpy.arange(PERIOD).reshape(-1, 1) // 7
    c = numpy.arange(columns).reshape(1, -1) // 13
    v = ((r + c) % 50).astype(numpy.float64)
    base = abs(code)
    if base == 0:
        v = v % 2
    elif base == 1:
        v = v * 5
    elif base == 2:
        v = v - 25
    elif base == 3:
        v = v * 1000000 - 25000000
    elif base == 4:
        v = v * 0.5
    elif base == 5:
        v = v * 1000
    else:
        v = v * 0.25
    return numpy.ascontiguousarray(v.astype(TYPES[base][1]))


def main():
    mode, path, code, columns, rows = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    gdt = TYPES[abs(code)][0]
    if mode == 'write':
        block = cells(code, columns)
        options = ['COMPRESS=PACKBITS'] if code < 0 else []
        if code == 0:
            options.append('NBITS=1')
        start = time.process_time()
        ds = gdal.GetDriverByName('GTiff').Create(path, columns, rows, 1, gdt, options)
        band = ds.GetRasterBand(1)
        for y in range(0, rows, PERIOD):
            n = min(PERIOD, rows - y)
            band.WriteRaster(0, y, columns, n, block[:n].tobytes(), columns, n, gdt)
        ds = None
    else:
        start = time.process_time()
        ds = gdal.Open(path)
        band = ds.GetRasterBand(1)
        total = 0
        for y in range(0, rows, PERIOD):
            n = min(PERIOD, rows - y)
            total += len(band.ReadRaster(0, y, columns, n, columns, n, gdt))
        ds = None
    print('%.6f' % (time.process_time() - start))


main()
