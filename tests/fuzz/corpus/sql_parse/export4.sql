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
