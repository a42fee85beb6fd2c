# -d --rm -o with two copies of one stream: both go, and the output holds it twice.
printf onetwo > rm12
zarvin -c rm12 > rm1.zrv
cp rm1.zrv rm2.zrv
zarvin -d --rm -o rm.twice rm1.zrv rm2.zrv
absent rm1.zrv rm2.zrv
cat rm12 rm12 | cmp - rm.twice
