#!/usr/bin/env python3
"""Compiles every engine source of a configured build folder again with a
cross compiler for another architecture (objects thrown away), so that code
outside the plain paths cannot silently depend on x86. Used by
scripts/check-aarch64.sh.

    cross_compile.py SOURCE_DIR BUILD_DIR COMPILER [EXTRA_FLAG...]
"""
import json,subprocess,shlex,os,sys,concurrent.futures as cf
root=os.path.abspath(sys.argv[1]); bdir=sys.argv[2]; compiler=sys.argv[3]; extra=sys.argv[4:]
cc=json.load(open(os.path.join(bdir,'compile_commands.json')))
jobs=[]
for e in cc:
    rel=os.path.relpath(e['file'],root)
    if rel.split('/')[0] in ('tests','bench','fuzz') or rel.startswith('..') or '/build' in rel or rel.startswith('build'): continue
    args=shlex.split(e['command']); out=[]; skip=False
    for a in args[1:]:
        if skip: skip=False; continue
        if a in('-o','-MF','-MT'): skip=True; continue
        if a.startswith(('-march','-mtune','-msse','-mavx')) or a=='-MD': continue
        out.append(a)
    jobs.append((rel,[compiler]+out+extra+['-o','/dev/null'],e['directory']))
def run(j):
    r=subprocess.run(j[1],cwd=j[2],capture_output=True,text=True); return j[0],r.returncode,r.stderr
with cf.ThreadPoolExecutor(8) as ex: res=list(ex.map(run,jobs))
bad=[r for r in res if r[1]]
print(f'{len(res)} sources compiled with {compiler}, {len(bad)} failed')
for f,_,e in bad[:8]: print('==',f); print(e[:800])
sys.exit(1 if bad else 0)
