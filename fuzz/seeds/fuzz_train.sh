#!/usr/bin/env bash
# Seed files for fuzz_train: a train.dat, an extensions.cfg and a train.xml.
set -euo pipefail
out="$1"
mkdir -p "$out"
printf 'OPENBVE\n#CAR\n42\n4\n36\n2\n20\n0\n#CAB\n-900\n2750\n-1000\n0\n' > "$out/dat"
printf '[Car0]\nObject = a.b3d\nLength = 16\nAxles = -6, 6\nReversed = True\n[Coupler0]\nDistances = 0.3, 0.35\n[Bogie1]\nObject = b.csv\n[Exterior]\n1 = c.x\n' > "$out/cfg"
printf '<?xml version="1.0"?><openBVE><Train><DriverCar>0</DriverCar><Car><Length>18</Length><Object>a.b3d</Object><FrontBogie><Object>b</Object></FrontBogie></Car><Coupler><Minimum>0.3</Minimum></Coupler><Car>child.xml</Car></Train></openBVE>' > "$out/xml"
