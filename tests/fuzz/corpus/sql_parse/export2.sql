INSERT INTO dm.MappingTable VALUES(1025,'T1','disk',50);
INSERT INTO dm.MappingFields VALUES(1025,1,'u','uchar',null);
INSERT INTO dm.MappingFields VALUES(1025,2,'c','char',null);
INSERT INTO dm.MappingFields VALUES(1025,3,'sh','short',null);
INSERT INTO dm.MappingFields VALUES(1025,4,'us','ushort',null);
INSERT INTO dm.MappingFields VALUES(1025,5,'ui','uint',7);
INSERT INTO dm.MappingFields VALUES(1025,6,'i','int',null);
INSERT INTO dm.MappingFields VALUES(1025,7,'ul','ulong',null);
INSERT INTO dm.MappingFields VALUES(1025,8,'l','long',null);
INSERT INTO dm.MappingFields VALUES(1025,9,'s','string(8)',null);
INSERT INTO dm.MappingFields VALUES(1025,10,'tm','time',null);
INSERT INTO dm.MappingFields VALUES(1025,11,'"a.b"','short',null);
DROP TABLE dm.T1;
CREATE TABLE dm.T1(
  [u] TINYINT,
  [c] CHAR,
  [sh] SMALLINT,
  [us] INT,
  [ui] BIGINT default 7,
  [i] INT,
  [ul] BIGINT,
  [l] INT,
  [s] VARCHAR(8),
  [tm] TIMESTAMP,
  ["a.b"] SMALLINT
);

CREATE INDEX ab on dm.T1 (u);

CREATE INDEX abc on dm.T1 (u,sh);

INSERT INTO dm.T1 VALUES(
255,x'00',-5,65535,4294967295,-2147483648,2147483648,-1,'ab',-5,7);
INSERT INTO dm.T1 VALUES(
255,x'27',-1,65535,7,-1,4294967295,-1,'abc',-1,-1);
INSERT INTO dm.T1 VALUES(
255,'<',-1,65535,7,-1,4294967295,-1,x'6127620000000000',-1,-1);
INSERT INTO dm.T1 VALUES(
255,x'ff',-1,65535,7,-1,4294967295,-1,'abcdefgh',-1,-1);

