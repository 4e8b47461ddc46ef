ATTACH DATABASE "dm" AS dm;
BEGIN;
DROP TABLE dm.MappingTable;
CREATE TABLE dm.MappingTable(id INT,tableName varchar(50),persistency varchar(20),maxRecords INT,PRIMARY KEY(id));
DROP TABLE dm.MappingFields;
CREATE TABLE dm.MappingFields(tableId INT,fieldId INT,fieldName varchar(50),fieldType varchar(10),defaultvalue INT,PRIMARY KEY(tableId,fieldId));
INSERT INTO dm.MappingTable VALUES(1024,'T0','disk',10);
INSERT INTO dm.MappingFields VALUES(1024,1,'n','ulong',null);
INSERT INTO dm.MappingFields VALUES(1024,2,'t','string(6)',null);
DROP TABLE dm.T0;
CREATE TABLE dm.T0(
  [n] BIGINT,
  [t] VARCHAR(6)
);

INSERT INTO dm.T0 VALUES(
7,'xy');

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

INSERT INTO dm.MappingTable VALUES(1026,'T2','disk',5);
INSERT INTO dm.MappingFields VALUES(1026,1,'s','string(500)',null);
DROP TABLE dm.T2;
CREATE TABLE dm.T2(
  [s] VARCHAR(500)
);

INSERT INTO dm.T2 VALUES(
x'0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000');

INSERT INTO dm.MappingTable VALUES(1027,'T3','disk',5);
INSERT INTO dm.MappingFields VALUES(1027,1,'f0','short',null);
INSERT INTO dm.MappingFields VALUES(1027,2,'f1','short',null);
INSERT INTO dm.MappingFields VALUES(1027,3,'f2','short',null);
INSERT INTO dm.MappingFields VALUES(1027,4,'f3','short',null);
INSERT INTO dm.MappingFields VALUES(1027,5,'f4','short',null);
INSERT INTO dm.MappingFields VALUES(1027,6,'f5','short',null);
INSERT INTO dm.MappingFields VALUES(1027,7,'f6','short',null);
INSERT INTO dm.MappingFields VALUES(1027,8,'f7','short',null);
INSERT INTO dm.MappingFields VALUES(1027,9,'f8','short',null);
INSERT INTO dm.MappingFields VALUES(1027,10,'f9','short',null);
INSERT INTO dm.MappingFields VALUES(1027,11,'f10','short',null);
INSERT INTO dm.MappingFields VALUES(1027,12,'f11','short',null);
INSERT INTO dm.MappingFields VALUES(1027,13,'f12','short',null);
INSERT INTO dm.MappingFields VALUES(1027,14,'f13','short',null);
INSERT INTO dm.MappingFields VALUES(1027,15,'f14','short',null);
INSERT INTO dm.MappingFields VALUES(1027,16,'f15','short',null);
INSERT INTO dm.MappingFields VALUES(1027,17,'f16','short',null);
INSERT INTO dm.MappingFields VALUES(1027,18,'f17','short',null);
INSERT INTO dm.MappingFields VALUES(1027,19,'f18','short',null);
INSERT INTO dm.MappingFields VALUES(1027,20,'f19','short',null);
INSERT INTO dm.MappingFields VALUES(1027,21,'f20','short',null);
INSERT INTO dm.MappingFields VALUES(1027,22,'f21','short',null);
INSERT INTO dm.MappingFields VALUES(1027,23,'f22','short',null);
INSERT INTO dm.MappingFields VALUES(1027,24,'f23','short',null);
INSERT INTO dm.MappingFields VALUES(1027,25,'f24','short',null);
INSERT INTO dm.MappingFields VALUES(1027,26,'f25','short',null);
INSERT INTO dm.MappingFields VALUES(1027,27,'f26','short',null);
INSERT INTO dm.MappingFields VALUES(1027,28,'f27','short',null);
INSERT INTO dm.MappingFields VALUES(1027,29,'f28','short',null);
INSERT INTO dm.MappingFields VALUES(1027,30,'f29','short',null);
INSERT INTO dm.MappingFields VALUES(1027,31,'f30','short',null);
INSERT INTO dm.MappingFields VALUES(1027,32,'f31','short',null);
INSERT INTO dm.MappingFields VALUES(1027,33,'f32','short',null);
INSERT INTO dm.MappingFields VALUES(1027,34,'f33','short',null);
INSERT INTO dm.MappingFields VALUES(1027,35,'f34','short',null);
INSERT INTO dm.MappingFields VALUES(1027,36,'f35','short',null);
INSERT INTO dm.MappingFields VALUES(1027,37,'f36','short',null);
INSERT INTO dm.MappingFields VALUES(1027,38,'f37','short',null);
INSERT INTO dm.MappingFields VALUES(1027,39,'f38','short',null);
INSERT INTO dm.MappingFields VALUES(1027,40,'f39','short',null);
INSERT INTO dm.MappingFields VALUES(1027,41,'f40','short',null);
INSERT INTO dm.MappingFields VALUES(1027,42,'f41','short',null);
INSERT INTO dm.MappingFields VALUES(1027,43,'f42','short',null);
INSERT INTO dm.MappingFields VALUES(1027,44,'f43','short',null);
INSERT INTO dm.MappingFields VALUES(1027,45,'f44','short',null);
INSERT INTO dm.MappingFields VALUES(1027,46,'f45','short',null);
INSERT INTO dm.MappingFields VALUES(1027,47,'f46','short',null);
INSERT INTO dm.MappingFields VALUES(1027,48,'f47','short',null);
INSERT INTO dm.MappingFields VALUES(1027,49,'f48','short',null);
INSERT INTO dm.MappingFields VALUES(1027,50,'f49','short',null);
INSERT INTO dm.MappingFields VALUES(1027,51,'f50','short',null);
INSERT INTO dm.MappingFields VALUES(1027,52,'f51','short',null);
INSERT INTO dm.MappingFields VALUES(1027,53,'f52','short',null);
INSERT INTO dm.MappingFields VALUES(1027,54,'f53','short',null);
INSERT INTO dm.MappingFields VALUES(1027,55,'f54','short',null);
INSERT INTO dm.MappingFields VALUES(1027,56,'f55','short',null);
INSERT INTO dm.MappingFields VALUES(1027,57,'f56','short',null);
INSERT INTO dm.MappingFields VALUES(1027,58,'f57','short',null);
INSERT INTO dm.MappingFields VALUES(1027,59,'f58','short',null);
INSERT INTO dm.MappingFields VALUES(1027,60,'f59','short',null);
DROP TABLE dm.T3;
CREATE TABLE dm.T3(
  [f0] SMALLINT,
  [f1] SMALLINT,
  [f2] SMALLINT,
  [f3] SMALLINT,
  [f4] SMALLINT,
  [f5] SMALLINT,
  [f6] SMALLINT,
  [f7] SMALLINT,
  [f8] SMALLINT,
  [f9] SMALLINT,
  [f10] SMALLINT,
  [f11] SMALLINT,
  [f12] SMALLINT,
  [f13] SMALLINT,
  [f14] SMALLINT,
  [f15] SMALLINT,
  [f16] SMALLINT,
  [f17] SMALLINT,
  [f18] SMALLINT,
  [f19] SMALLINT,
  [f20] SMALLINT,
  [f21] SMALLINT,
  [f22] SMALLINT,
  [f23] SMALLINT,
  [f24] SMALLINT,
  [f25] SMALLINT,
  [f26] SMALLINT,
  [f27] SMALLINT,
  [f28] SMALLINT,
  [f29] SMALLINT,
  [f30] SMALLINT,
  [f31] SMALLINT,
  [f32] SMALLINT,
  [f33] SMALLINT,
  [f34] SMALLINT,
  [f35] SMALLINT,
  [f36] SMALLINT,
  [f37] SMALLINT,
  [f38] SMALLINT,
  [f39] SMALLINT,
  [f40] SMALLINT,
  [f41] SMALLINT,
  [f42] SMALLINT,
  [f43] SMALLINT,
  [f44] SMALLINT,
  [f45] SMALLINT,
  [f46] SMALLINT,
  [f47] SMALLINT,
  [f48] SMALLINT,
  [f49] SMALLINT,
  [f50] SMALLINT,
  [f51] SMALLINT,
  [f52] SMALLINT,
  [f53] SMALLINT,
  [f54] SMALLINT,
  [f55] SMALLINT,
  [f56] SMALLINT,
  [f57] SMALLINT,
  [f58] SMALLINT,
  [f59] SMALLINT
);

INSERT INTO dm.T3 VALUES(
0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59);
INSERT INTO dm.T3 VALUES(
1000,1001,1002,1003,1004,1005,1006,1007,1008,1009,1010,1011,1012,1013,1014,1015,1016,1017,1018,1019,1020,1021,1022,1023,1024,1025,1026,1027,1028,1029,1030,1031,1032,1033,1034,1035,1036,1037,1038,1039,1040,1041,1042,1043,1044,1045,1046,1047,1048,1049,1050,1051,1052,1053,1054,1055,1056,1057,1058,1059);

INSERT INTO dm.MappingTable VALUES(1056,'idxTable_dm','disk',20);
INSERT INTO dm.MappingFields VALUES(1056,1,'tableId','ushort',null);
INSERT INTO dm.MappingFields VALUES(1056,2,'idxName','string(32)',null);
INSERT INTO dm.MappingFields VALUES(1056,3,'indices','string(200)',null);
DROP TABLE dm.idxTable_dm;
CREATE TABLE dm.idxTable_dm(
  [tableId] INT,
  [idxName] VARCHAR(32),
  [indices] VARCHAR(200)
);

INSERT INTO dm.idxTable_dm VALUES(
1025,'ab','u');
INSERT INTO dm.idxTable_dm VALUES(
1025,'abc','u,sh');

COMMIT;
